#pragma once

// While a command runs, Ctrl-C, SIGTERM and SIGHUP stop it in order: the transfer under way ends (its
// temporary file removed), the command stops at its next step, and the exit steps save the table and clean
// the data folder. A closed output pipe does the same (SIGPIPE is ignored, the failed write noticed). On
// Windows Ctrl-C, Ctrl-Break and SIGTERM do.
class StopOnSignal {
public:
    // handler gets the signal's number; it may do only async-signal-safe work.
    explicit StopOnSignal(void (*handler)(int));
    // Puts the default handling back.
    ~StopOnSignal();
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;
};

// The signal a command stops with when its output pipe closes (SIGPIPE's number, also on Windows).
extern const int kOutputClosedSignal;
