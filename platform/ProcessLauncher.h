#pragma once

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

// Splits a command line into arguments the way Windows programs do:
// - spaces and tabs separate arguments outside double quotes;
// - the first argument (the program) ends at the next double quote when it begins with one, otherwise at
//   the first space or tab; backslashes in it are plain characters, and a line that begins with a space
//   or tab has an empty program;
// - in the other arguments, 2n backslashes before a double quote give n backslashes and the quote opens or
//   closes a quoted part; 2n+1 give n backslashes and a literal quote; backslashes elsewhere are literal;
//   inside a quoted part, two double quotes give one literal quote.
std::vector<std::string> splitCommandLine(const std::string& commandLine);

} // namespace platform
