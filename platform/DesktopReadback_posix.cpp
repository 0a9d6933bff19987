/*
 * Lists the argument vectors of the processes that the calling user owns, read from /proc. If
 * /proc cannot be listed, the error is held in ec and the list is empty. Only entries whose names
 * are all digits are taken, and only those whose owner is the caller's uid.
 */
#include "platform/DesktopReadback.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::readback {

std::vector<std::vector<std::string>> userProcesses() {
    std::vector<std::vector<std::string>> processes;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c); })) {
            continue;
        }
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) != 0 || st.st_uid != ::getuid()) {
            continue;
        }
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string all = bytes.str();
        std::vector<std::string> argv;
        // Splits on NUL bytes, so "a\0b\0" gives {"a", "b"}; the final NUL adds no empty word
        // because start then equals size.
        for (size_t start = 0; start < all.size();) {
            const size_t end = all.find('\0', start);
            argv.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
            start = end == std::string::npos ? all.size() : end + 1;
        }
        // An empty cmdline (or an unreadable one) adds nothing.
        if (!argv.empty()) {
            processes.push_back(std::move(argv));
        }
    }
    return processes;
}

} // namespace platform::readback
