#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace library {
class ProgramCore;
}

// The command line: with a command, the program runs the same code as the main window's button without
// any window, writes the log lines to standard output and exits.
//
//   muralto import          import up to 200 new interesting photos   ("Save Interesting to Disk")
//   muralto list [DATE]     one page of 21 interesting photos          ("Interesting Photos")
//   muralto sizes           the sizes of the fixed photo               ("Button1")
//   muralto next            install the next stored photo that fits    ("Change Wallpaper")
//   muralto --screenshot FILE   the window, saved as a PNG once its first page has loaded, then exit
//   muralto --help | --version
namespace commandline {

struct Command {
    enum class Kind { None, Help, Version, Import, List, Sizes, Next, Screenshot, Invalid };
    Kind kind = Kind::None;
    std::string date;  // for List
    std::string file;  // for Screenshot
    std::string error; // for Invalid
};

// Reads the arguments after the program's name. No argument: Kind::None (the GUI).
Command parse(const std::vector<std::string>& args);

// The usage text.
std::string usage();

// Runs a command that needs the program's state (Import, List, Sizes, Next) in this process. Returns the exit
// status: 0, or 1 when a line began with "Error:" or the exit steps failed.
int run(const Command& command, std::ostream& out, std::ostream& err);

// Where a command's own lines go, besides the log's, as UTF-8 text: standard output and standard error.
struct Output {
    std::function<void(const std::string&)> out;
    std::function<void(const std::string&)> err;
};

// Runs Import, List, Sizes or Next on a core whose data folder is open, the code the main window's buttons
// run; the log's lines go where the core's log sends them. An error the command throws goes to output.err.
// False when it threw.
bool perform(library::ProgramCore& core, const Command& command, const Output& output);

// True for a log line that makes the exit status 1.
bool isErrorLine(const std::string& line);

} // namespace commandline
