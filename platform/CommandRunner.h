#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace platform {

// How a command ended.
struct CommandResult {
    bool started = false;  // false: the program was not found or could not be started
    bool timedOut = false; // true: it ran past the time limit and was killed
    int exitStatus = -1;   // the exit status; 128 + signal number when a signal ended it
    std::string out;       // what it wrote to standard output
    std::string err;       // what it wrote to standard error
};

// Runs programs with an argument vector (never through a shell) and waits for them.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // Runs argv[0], looked up on PATH, with argv; waits at most timeout, then kills it.
    virtual CommandResult run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) = 0;
    // True when a program of that name is found on PATH (or is an executable path).
    virtual bool available(const std::string& program) = 0;
};

// The real runner, on QProcess: usable on any thread, with or without an event loop or a QCoreApplication.
class ProcessCommandRunner : public CommandRunner {
public:
    // Runs the command in a process group of its own (a time-out kills the group); standard input is
    // /dev/null; at most 1 MB of each output is kept. Without a UTF-8 locale in our environment the command
    // gets LC_CTYPE=C.UTF-8 (and no LC_ALL), so that tools take our UTF-8 paths as text.
    CommandResult run(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) override;
    // Looks the program up on PATH.
    bool available(const std::string& program) override;
};

} // namespace platform
