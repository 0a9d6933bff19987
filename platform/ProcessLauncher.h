#pragma once

#include <memory>
#include <string>
#include <vector>

namespace platform {

// Starts programs that then run on their own: the caller neither waits for them nor looks at them again.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // Starts the program named by the command line's first argument, in workingDir (empty: the current
    // folder); false when it could not be started.
    virtual bool start(const std::string& commandLine, const std::string& workingDir) = 0;
};

// The real launcher: the command line is split with splitCommandLine and the program is started with
// posix_spawnp (looked up on PATH) in a session of its own, with the program's environment, no file
// descriptors beyond standard input, output and error, and no shell.
class SpawnProcessLauncher : public ProcessLauncher {
public:
    // Starts the program; a child that ends later is reaped in the background.
    bool start(const std::string& commandLine, const std::string& workingDir) override;
};

// The launcher of Windows: CreateProcessW with the command line as it stands (no application name, so the
// program is its first argument, looked up as Windows looks it up), a console of its own, normal priority,
// no handles inherited, the program's environment, shown normally.
class CreateProcessLauncher : public ProcessLauncher {
public:
    bool start(const std::string& commandLine, const std::string& workingDir) override;
};

// The system's launcher: CreateProcessLauncher on Windows, SpawnProcessLauncher elsewhere.
std::shared_ptr<ProcessLauncher> systemProcessLauncher();

// Splits a command line into arguments the way Windows programs do:
// - spaces and tabs separate arguments outside double quotes;
// - the first argument (the program) ends at the next double quote when it begins with one, otherwise at
//   the first space or tab; backslashes in it are plain characters, and a line that begins with a space
//   or tab has an empty program;
// - in the other arguments, 2n backslashes before a double quote give n backslashes and the quote opens or
//   closes a quoted part; 2n+1 give n backslashes and a literal quote; backslashes elsewhere are literal;
//   inside a quoted part, two double quotes give one literal quote.
std::vector<std::string> splitCommandLine(const std::string& commandLine);

// One argument (not the program) quoted so that splitCommandLine, and a Windows program, read it back
// unchanged: as it is when it has no blank or double quote and is not empty, otherwise in double quotes
// with each quote escaped and the backslashes before a quote (or before the closing quote) doubled.
std::string quoteArgument(const std::string& argument);

} // namespace platform
