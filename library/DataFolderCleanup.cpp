#include "library/DataFolderCleanup.h"

#include "library/TableFile.h"
#include "library/WallpaperDb.h"
#include "platform/Files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace library {

namespace files = platform::files;

void CleanupDataFolder(const std::string& dataFolder, const std::string& activeFileName) {
    const std::string kept = activeFileName + ".bmp";
    for (const std::string& name : files::list(dataFolder, "*.bmp")) {
        if (name != kept) {
            files::remove(dataFolder + name);
        }
    }
    TrimFiles(dataFolder, "*_o.jpg", 30);
    TrimFiles(dataFolder, "*_m.jpg", 50);
    TrimFiles(dataFolder, "*_t.jpg", 1500);
}

void TrimFiles(const std::string& dataFolder, const std::string& pattern, std::size_t limit) {
    const std::size_t count = files::list(dataFolder, pattern).size();
    if (count <= limit) {
        return;
    }
    // Listed again as the deletions go by the listing at that moment; a shorter listing ends early.
    const auto names = files::list(dataFolder, pattern);
    const std::size_t surplus = count - limit;
    for (std::size_t i = 0; i < surplus && i < names.size(); ++i) {
        files::remove(dataFolder + names[i]);
    }
}

namespace {

constexpr std::time_t kAbandonedAfterSeconds = 24 * 60 * 60;

// False only when no process with this id exists.
bool processRuns(pid_t pid) {
    return pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH;
}

} // namespace

void RemoveAbandonedFiles(const std::string& dataFolder) {
    const std::string saving = std::string(kTableFileName) + kSavingInfix;
    for (const std::string& name : files::list(dataFolder, saving + "*")) {
        const std::string digits = name.substr(saving.size());
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        if (!processRuns(static_cast<pid_t>(std::atol(digits.c_str())))) {
            files::remove(dataFolder + name);
        }
    }
    const std::time_t now = std::time(nullptr);
    for (const std::string& name : files::list(dataFolder, ".*.part-*")) {
        struct stat info {};
        if (::lstat((dataFolder + name).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            now - info.st_mtime > kAbandonedAfterSeconds) {
            files::remove(dataFolder + name);
        }
    }
}

} // namespace library
