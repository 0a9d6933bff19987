/*
 * Gives ProcessCommandRunner its POSIX parts. The command is started as leader of a new process
 * group, so a time-out can kill everything it started. A program name is looked up the way exec
 * does.
 */
#include "platform/CommandRunner.h"

#include "platform/CommandSystem.h"

#include <QProcess>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace commandsystem {

void startInOwnGroup(QProcess& process) {
    // Runs in the child between fork and exec: setpgid is safe there.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
}

// setpgid(0, 0) in the child makes its group id equal its pid, so kill with -pid reaches the whole
// group. When there is no pid, or that kill fails, only the process itself is killed.
void killGroup(QProcess& process) {
    const auto pid = static_cast<pid_t>(process.processId());
    if (pid <= 0 || ::kill(-pid, SIGKILL) != 0) {
        process.kill();
    }
}

} // namespace commandsystem

bool ProcessCommandRunner::available(const std::string& program) {
    if (program.empty()) {
        return false;
    }
    const auto executable = [](const std::string& path) {
        struct stat st {};
        // Only a regular file with execute permission counts. A directory or a non-executable file
        // does not.
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    // A name with a slash is checked as that path, a relative one from the current folder.
    if (program.find('/') != std::string::npos) {
        return executable(program);
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty PATH entry stands for the current folder: "/bin::/usr/bin" tries /bin, then
        // ".", then /usr/bin.
        if (executable((dir.empty() ? "." : dir) + "/" + program)) {
            return true;
        }
        if (end == std::string::npos) {
            return false;
        }
        start = end + 1;
    }
}

} // namespace platform
