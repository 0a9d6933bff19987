#pragma once

#include <cstdint>
#include <string>

namespace photoservice {

// Which requests the fault options act on.
enum class FaultScope { All, Rest, Images };

// What a faulty reply carries instead of its body, with status 200 and a length that matches.
enum class BodyFault {
    None,
    Html,      // a small HTML page
    Empty,     // no bytes at all
    Truncated, // the first half of the real body
};

struct Options {
    int port = 8765; // 0: any free port
    std::string portFile;
    std::string logFile;
    int photos = 60;
    std::uint64_t seed = 1;
    std::string apiKey = "7c4e19a0b25d83f6e1a9c07d4b3f5e28";

    // Faults, all off by default.
    FaultScope faultScope = FaultScope::All;
    int latencyMs = 0;
    int failStatus = 0; // answer with this status instead
    int redirect = 0;   // answer with this redirect status, pointing at the same reply under /moved
    bool stall = false; // send the headers, then nothing
    int stallSeconds = 600;
    bool cutShort = false; // announce the whole length, send half, close
    int trickleMs = 0;     // send the body's first three bytes one at a time, this long apart, then close
    BodyFault body = BodyFault::None;

    // Replies and photos that are not faults of a request but awkward all the same.
    long long restPadding = 0; // bytes of an XML comment added to every REST reply
    int originalWidth = 0;     // every original at this size instead of its own (0: its own)
    int originalHeight = 0;
    bool hostileIds = false; // photos whose ids are no plain file names lead the catalogue
    int awkwardFrom = 0;     // the special photos listed from this 0-based position on (0: their usual place)

    bool exitWithParent = false; // stop cleanly when the process that started us ends
    std::string exitWhenGone;    // stop cleanly once this file no longer exists (empty: never)
    std::string outputFile;      // messages go here instead of to standard error (empty: standard error)

    bool help = false;
};

// Reads the command line. Throws std::invalid_argument with a message for a bad or unknown option.
Options parseOptions(int argc, char** argv);

// The --help text: every option and every special photo of the catalogue.
std::string helpText();

} // namespace photoservice
