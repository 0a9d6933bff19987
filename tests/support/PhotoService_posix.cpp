/*
 * Starts the photo service simulator as a child process and keeps its pid in pid_, which running()
 * and stop() share, with any value of zero or below meaning none. launch() spawns the binary with
 * --exit-with-parent and the caller's arguments, sending its standard output and error to
 * output.txt in dir_. running() reaps an ended child without blocking. stop() asks it to end with
 * SIGTERM, waits up to five seconds, then kills it.
 */
#include "support/PhotoService.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace testsupport {

void PhotoService::launch(std::vector<std::string> arguments) {
    const std::string output = dir_.file("output.txt");
    // A test that crashes must not leave its simulator running.
    std::vector<std::string> args = {MURALTO_PHOTO_SERVICE_BIN, "--exit-with-parent"};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // Pointers into args, which stays unchanged and alive until posix_spawn has copied them.
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Runs after the open, so standard error shares the file just opened as standard output.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        throw std::runtime_error(std::string("cannot start ") + argv[0]);
    }
    pid_ = pid;
}

bool PhotoService::running() {
    int status = 0;
    // A match means the child has ended and is now reaped, so its pid must not be used again.
    if (pid_ > 0 && waitpid(static_cast<pid_t>(pid_), &status, WNOHANG) == pid_) {
        pid_ = -1;
    }
    return pid_ > 0;
}

std::string PhotoService::simulatorPath(const std::string& path) {
    return path;
}

int PhotoService::stop() {
    if (pid_ <= 0) {
        return -1;
    }
    const auto pid = static_cast<pid_t>(pid_);
    // Cleared first, so a second stop() returns -1 at once.
    pid_ = -1;
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // An end by signal, SIGTERM included, gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace testsupport
