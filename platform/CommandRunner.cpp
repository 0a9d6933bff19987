#include "platform/CommandRunner.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

constexpr size_t kMaxCaptured = 1 << 20; // a chatty tool must not fill our memory

struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return false;
        }
        read = fds[0];
        write = fds[1];
        return true;
    }
    void closeRead() {
        if (read >= 0) {
            ::close(read);
            read = -1;
        }
    }
    void closeWrite() {
        if (write >= 0) {
            ::close(write);
            write = -1;
        }
    }
};

// Reads what is there without blocking; closes the pipe at end of data.
void drain(Pipe& pipe, std::string& into) {
    char buffer[4096];
    while (pipe.read >= 0) {
        const ssize_t n = ::read(pipe.read, buffer, sizeof buffer);
        if (n > 0) {
            if (into.size() < kMaxCaptured) {
                into.append(buffer, std::min(static_cast<size_t>(n), kMaxCaptured - into.size()));
            }
        } else if (n == 0) {
            pipe.closeRead();
        } else if (errno != EINTR) {
            if (errno != EAGAIN) {
                pipe.closeRead();
            }
            return;
        }
    }
}

int statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) {
        return WEXITSTATUS(waitStatus);
    }
    if (WIFSIGNALED(waitStatus)) {
        return 128 + WTERMSIG(waitStatus);
    }
    return -1;
}

} // namespace

CommandResult ProcessCommandRunner::run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    CommandResult result;
    if (argv.empty()) {
        return result;
    }
    Pipe out, err;
    if (!out.open() || !err.open()) {
        result.err = std::string("cannot create a pipe: ") + std::strerror(errno);
        return result;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    // Its own process group, so that a time-out ends whatever the command started as well.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    const int spawnError = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    out.closeWrite();
    err.closeWrite();
    if (spawnError != 0) {
        result.err = std::strerror(spawnError);
        return result;
    }
    result.started = true;
    ::fcntl(out.read, F_SETFL, O_NONBLOCK);
    ::fcntl(err.read, F_SETFL, O_NONBLOCK);

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int waitStatus = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &waitStatus, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            // Finished. Take what it left in the pipes, but do not wait for their end: a helper it started
            // in the background may hold them open for as long as it lives.
            drain(out, result.out);
            drain(err, result.err);
            result.exitStatus = done == pid ? statusOf(waitStatus) : -1;
            return result;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
        // Short waits, because the end of the process itself is not something poll() can wait for.
        const int slice = static_cast<int>(std::min<long long>(left.count(), 20));
        if (out.read >= 0 || err.read >= 0) {
            ::poll(fds, 2, slice);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        }
        drain(out, result.out);
        drain(err, result.err);
    }
    ::kill(-pid, SIGKILL);
    while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    result.timedOut = true;
    result.exitStatus = statusOf(waitStatus);
    drain(out, result.out);
    drain(err, result.err);
    return result;
}

bool ProcessCommandRunner::available(const std::string& program) {
    if (program.empty()) {
        return false;
    }
    const auto executable = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
    };
    if (program.find('/') != std::string::npos) {
        return executable(program);
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    for (;;) {
        const size_t end = dirs.find(':', start);
        std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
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
