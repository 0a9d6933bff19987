#pragma once

// A small shell script that stands in for a started program (a browser): it writes where it ran, whether it
// leads a session of its own, which file descriptors it has, and its arguments, to a file the test reads.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace testsupport {

// A temporary folder whose path has no hyphen (a browser path is cut at a hyphen), removed at scope end.
class PlainTempDir {
public:
    PlainTempDir() {
        std::string pattern = "/tmp/muraltoprobeXXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern + "/";
    }
    ~PlainTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PlainTempDir(const PlainTempDir&) = delete;
    PlainTempDir& operator=(const PlainTempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// What the probe saw of itself.
struct ProbeReport {
    std::string cwd;
    bool sessionLeader = false;
    std::set<int> fds;
    std::vector<std::string> args;
};

// Writes an executable probe script at scriptPath that reports to reportPath (written whole, then renamed).
inline void writeProbeScript(const std::string& scriptPath, const std::string& reportPath) {
    std::ofstream out(scriptPath, std::ios::trunc);
    out << "#!/bin/sh\n"
           "report='"
        << reportPath
        << "'\n"
           "{\n"
           "  echo \"cwd=$(pwd)\"\n"
           "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
           "  for f in /proc/$$/fd/*; do printf 'fd=%s\\n' \"${f##*/}\"; done\n"
           "  set -- $(cat /proc/$$/stat)\n"
           "  if [ \"$6\" = \"$$\" ]; then echo session=leader; else echo session=member; fi\n"
           "} > \"$report.part\"\n"
           "mv \"$report.part\" \"$report\"\n";
    out.close();
    ::chmod(scriptPath.c_str(), 0755);
}

// Waits until the file exists (the started program runs on its own); false after ten seconds.
inline bool waitForFile(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline ProbeReport readProbeReport(const std::string& reportPath) {
    ProbeReport report;
    std::ifstream in(reportPath);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("cwd=", 0) == 0) {
            report.cwd = line.substr(4);
        } else if (line.rfind("arg=", 0) == 0) {
            report.args.push_back(line.substr(4));
        } else if (line.rfind("fd=", 0) == 0) {
            report.fds.insert(std::atoi(line.c_str() + 3));
        } else if (line == "session=leader") {
            report.sessionLeader = true;
        }
    }
    return report;
}

} // namespace testsupport
