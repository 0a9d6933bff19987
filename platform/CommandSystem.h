#pragma once

// The system's part of ProcessCommandRunner (CommandRunner_posix.cpp, CommandRunner_win32.cpp).

class QProcess;

namespace platform::commandsystem {

// Before the start: the command gets a process group of its own (on Windows: nothing to do, a time-out
// ends the command itself).
void startInOwnGroup(QProcess& process);
// Ends the command and, where the system groups them, whatever it started.
void killGroup(QProcess& process);

} // namespace platform::commandsystem
