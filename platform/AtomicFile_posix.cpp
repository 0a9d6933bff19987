/*
 * Carries out AtomicFile on POSIX systems. open creates a private, uniquely named file with
 * mkostemp beside the target. commit flushes and fsyncs it, widens its permissions to what the
 * umask allows, renames or hard-links it onto the target, then fsyncs the folder; discard and the
 * destructor unlink any temporary still left. The stream_ and temporary_ fields carry the state
 * between these calls, and commit clears both whether it succeeds or fails.
 * removeAbandonedTemporaries sweeps a folder for leftovers of processes that have ended.
 */
#include "platform/AtomicFile.h"

#include "platform/Files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr const char* kPartInfix = ".part-";
// Temporary files of earlier builds carry no process id; they count as abandoned once untouched this long.
constexpr std::time_t kUnnamedAbandonedAfterSeconds = 24 * 60 * 60;

std::string systemReason(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The process's file-creation mask, read without changing it (umask() would, for every thread).
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            // The value after "Umask:" is octal, so base 8 is given; 022 is used when no such line
            // is found.
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 022;
}

// False only when no process with this id exists (one of another user still runs).
bool processRuns(long pid) {
    // kill with signal 0 sends nothing and only checks. A failure other than ESRCH, such as EPERM
    // for another user's process, still means the id exists, and our own id always counts as
    // running.
    return pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

void syncFolder(const std::string& folder) {
    // The folder's own fsync makes the new directory entry durable; failures to open or sync it
    // are ignored, since the file itself is already on disk.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

AtomicFile::AtomicFile(std::string target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::open(std::string& reason) {
    // Reopening first drops any earlier temporary, so one object never leaves two behind.
    discard();
    const std::string folder = files::folderOf(target_);
    const std::string name = target_.substr(folder.size());
    if (name.empty()) {
        reason = "no file name in " + target_;
        return false;
    }
    std::string path = folder + "." + name + kPartInfix + std::to_string(::getpid()) + "-XXXXXX";
    // mkostemp replaces the trailing XXXXXX in place, creates the file exclusively and private to
    // the owner, and O_CLOEXEC keeps it out of child processes.
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        reason = systemReason("cannot write in " + (folder.empty() ? std::string(".") : folder));
        return false;
    }
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
        reason = systemReason("cannot write " + path);
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    // temporary_ is set only on success, so discard never unlinks a path this object did not
    // create.
    temporary_ = std::move(path);
    return true;
}

bool AtomicFile::commit(std::string& reason, Existing existing) {
    if (stream_ == nullptr) {
        reason = "nothing was written to " + target_;
        return false;
    }
    const int fd = ::fileno(stream_);
    // The data must reach disk before the rename makes the name point to it, or a crash could
    // leave a complete-looking but empty file.
    bool ok = std::fflush(stream_) == 0 && ::fsync(fd) == 0;
    if (!ok) {
        reason = systemReason("cannot write " + target_);
    }
    // The temporary file is private; the finished one gets the usual permissions.
    if (ok && ::fchmod(fd, 0666 & ~currentUmask()) != 0) {
        ok = false;
        reason = systemReason("cannot set the permissions of " + target_);
    }
    // Closed in every case so the stream is released even after a failed flush; the first
    // failure's reason is kept because later steps are skipped once ok is false.
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (ok && !closed) {
        ok = false;
        reason = systemReason("cannot write " + target_);
    }
    if (ok && existing == Existing::Replace && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        ok = false;
        reason = systemReason("cannot move the file into place as " + target_);
    }
    // link() fails when the target exists, even one that appeared a moment ago.
    if (ok && existing == Existing::Keep && ::link(temporary_.c_str(), target_.c_str()) != 0) {
        ok = false;
        reason = errno == EEXIST ? target_ + " exists already" : systemReason("cannot create " + target_);
    }
    // After a successful link the target is a second name for the same data, so the temporary name
    // is removed; after a rename it no longer exists.
    if (!ok || existing == Existing::Keep) {
        ::unlink(temporary_.c_str());
    }
    // Cleared so the destructor's discard unlinks nothing that now lives under the target name.
    temporary_.clear();
    if (ok) {
        syncFolder(files::folderOf(target_));
    }
    return ok;
}

void AtomicFile::discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

std::vector<std::string> removeAbandonedTemporaries(const std::string& folder) {
    std::vector<std::string> removed;
    const std::time_t now = std::time(nullptr);
    for (const std::string& name : files::list(folder, ".*.part-*")) {
        const std::string path = folder + name;
        struct stat info {};
        // lstat does not follow links, so a symlink or folder matching the pattern is never
        // removed.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        const std::optional<long> writer = temporaryFileWriter(name);
        // Example: with no writer id, a file last written 25 hours ago is 90000 seconds old, which
        // exceeds 86400, so it is removed.
        const bool abandoned = writer ? !processRuns(*writer) : now - info.st_mtime > kUnnamedAbandonedAfterSeconds;
        if (abandoned && files::remove(path)) {
            removed.push_back(name);
        }
    }
    return removed;
}

} // namespace platform
