/*
 * Turns the argument list into a Command and runs the commands that need the program's state in
 * this process. parse checks each verb's argument count and reports a wrong command line as
 * Kind::Invalid with a message. run builds a ProgramCore whose log lines go to standard output,
 * opens its mutexes and data folder, hands the command to perform, and shuts the core down even
 * after a failure. onStopSignal or a closed standard output sets g_stopSignal, which makes the
 * exit status 128 plus that number; otherwise an "Error:" log line or a thrown exception makes it
 * 1.
 */
#include "app/CommandLine.h"

#include "app/ProgramOptions.h"
#include "app/StopOnSignal.h"
#include "library/ProgramCore.h"
#include "platform/Settings.h"
#include "platform/Text.h"
#include "transport/Http.h"

#include <csignal>
#include <ostream>

namespace commandline {

Command parse(const std::vector<std::string>& args) {
    Command c;
    if (args.empty()) {
        return c;
    }
    const std::string& verb = args[0];
    // args is not empty here, so this cannot wrap; it counts the arguments after the verb.
    const size_t extra = args.size() - 1;
    // c is captured by reference, so the Invalid kind replaces whatever kind the branch had set,
    // and the returned copy carries the message.
    auto invalid = [&](const std::string& why) {
        c.kind = Command::Kind::Invalid;
        c.error = why;
        return c;
    };
    if (verb == "--help" || verb == "-h" || verb == "help") {
        c.kind = Command::Kind::Help;
    } else if (verb == "--version") {
        c.kind = Command::Kind::Version;
    } else if (verb == "--screenshot") {
        c.kind = Command::Kind::Screenshot;
        // "--screenshot" alone, with an empty name or with two names is Invalid.
        if (extra != 1 || args[1].empty()) {
            return invalid("--screenshot takes one FILE");
        }
        c.file = args[1];
        return c;
    } else if (verb == "import") {
        c.kind = Command::Kind::Import;
    } else if (verb == "list") {
        c.kind = Command::Kind::List;
        if (extra > 1) {
            return invalid("list takes at most one DATE");
        }
        // A bare "list" gives an empty date; a DATE is kept as given, and its form is not checked
        // here.
        c.date = extra == 1 ? args[1] : std::string();
        return c;
    } else if (verb == "sizes") {
        c.kind = Command::Kind::Sizes;
    } else if (verb == "next") {
        c.kind = Command::Kind::Next;
    } else {
        return invalid("unknown command: " + verb);
    }
    // Only the verbs that fall through get here (help, version, import, sizes, next): "import x"
    // becomes Invalid with "import takes no arguments".
    if (extra > 0) {
        return invalid(verb + " takes no arguments");
    }
    return c;
}

std::string usage() {
    return "Usage: muralto [COMMAND]\n"
           "\n"
           "With no command, Muralto starts its preview window.\n"
           "\n"
           "Commands (run without any window, log lines on standard output):\n"
           "  import             import up to 200 new interesting photos into the table and the data folder\n"
           "  list [DATE]        list one page of 21 interesting photos (DATE as YYYY-MM-DD, empty: today's)\n"
           "  sizes              list the sizes of one fixed photo\n"
           "  next               install the next stored photo whose shape fits the screen as the wallpaper\n"
           "  --screenshot FILE  start the window, save it as a PNG once its first page has loaded, and exit\n"
           "  --help             show this text\n"
           "  --version          show the version\n"
           "\n"
           "Exit status: 0; 1 when a command wrote an \"Error:\" line; 2 for a wrong command line.\n"
           "Settings come from MURALTO_* environment variables or " +
           platform::Settings::configFilePath() + ".\n";
}

namespace {

// Set by onStopSignal and by say when standard output fails; run reads it once at its end to
// choose the exit status.
volatile std::sig_atomic_t g_stopSignal = 0;

// Only async-signal-safe work: the run notices the stop at its next step and ends the way it always ends.
void onStopSignal(int signal) {
    g_stopSignal = signal;
    transport::StopTransfers();
}

} // namespace

bool isErrorLine(const std::string& line) {
    // rfind from position 0 can only match at the start, so this is a prefix test: "An Error:"
    // gives false.
    return line.rfind("Error:", 0) == 0;
}

// Help, Version, Screenshot, None and Invalid reach the default branch, do nothing and return
// true.
bool perform(library::ProgramCore& core, const Command& command, const Output& output) {
    try {
        switch (command.kind) {
        case Command::Kind::Import:
            core.SaveInteresting();
            break;
        case Command::Kind::List:
            core.GetInteresting(command.date);
            break;
        case Command::Kind::Sizes:
            core.ListSizes();
            break;
        case Command::Kind::Next:
            // An empty result is not a failure: the line goes to out and the status stays 0.
            if (!core.NextWallpaper()) {
                output.out("Nothing installed: no stored photo file fits the screen's shape.");
            }
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        // The exception's text is the program's 8-bit text; it is converted to UTF-8, the form
        // Output's callbacks take.
        output.err("muralto: " + platform::fromCp1252(e.what()).toStdString());
        return false;
    }
    return true;
}

int run(const Command& command, std::ostream& out, std::ostream& err) {
    const StopOnSignal stopOnSignal(onStopSignal);
    bool failed = false;
    // Lines come as UTF-8; the terminal gets them in its own encoding.
    auto say = [&](const std::string& line) {
        // std::endl flushes each line, so a closed reader shows up on the write of that very line.
        out << QString::fromStdString(line).toLocal8Bit().toStdString() << std::endl;
        if (!out) {
            g_stopSignal = kOutputClosedSignal; // nobody reads any more: stop, keeping what was done
            transport::StopTransfers();
        }
    };
    auto complain = [&](const std::string& line) {
        err << QString::fromStdString(line).toLocal8Bit().toStdString() << std::endl;
        failed = true;
    };
    platform::SystemClock clock;
    library::ProgramCore::Options options = programOptions(clock);
    options.log = [&](const std::string& line) {
        // Once set, failed stays set: one "Error:" line anywhere in the run makes the status 1.
        failed = failed || isErrorLine(line);
        // The log is the program's 8-bit text.
        say(platform::fromCp1252(line).toStdString());
    };
    library::ProgramCore core(std::move(options));

    auto report = [&](const std::exception& e) {
        complain("muralto: " + platform::fromCp1252(e.what()).toStdString());
    };
    try {
        core.openMutexes();
        core.openDataFolder();
    } catch (const std::exception& e) {
        report(e); // like the window's start: reported, and the run goes on
    }
    // perform's err goes to complain, which also sets failed.
    if (!perform(core, command, {say, complain})) {
        failed = true;
    }
    try {
        // shutDown runs after failed and stopped commands too, so the work already done is kept.
        core.shutDown();
    } catch (const std::exception& e) {
        report(e);
    }
    // A stop takes precedence over failed; signal 15, for instance, gives 143.
    if (g_stopSignal != 0) {
        return 128 + g_stopSignal;
    }
    return failed ? 1 : 0;
}

} // namespace commandline
