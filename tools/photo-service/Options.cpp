/*
 * Turns the command line into an Options value and builds the --help text. parseOptions walks argv
 * once from its second entry, matching each argument exactly against the known flags. A flag that
 * takes a value consumes the following argument, and every numeric value goes through number,
 * which demands the whole text be a number within an inclusive range. Any problem throws
 * std::invalid_argument with a message that names the option, so main can print it and exit. A
 * flag given twice keeps its last value. helpText appends the catalogue's special photos and its
 * first id to a fixed usage text.
 */
#include "Options.h"

#include "Catalogue.h"

#include <stdexcept>

namespace photoservice {

namespace {

// Parses text as a whole decimal number in [low, high], both ends included, or throws a message
// naming the option and quoting the text; for example number("--port", "80x", 0, 65535) throws
// because stoll stops after "80", leaving used at 2 against a size of 3.
long long number(const std::string& option, const std::string& text, long long low, long long high) {
    size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        // A failed parse, whether the text is not numeric at all or overflows long long, resets
        // used to 0 so it falls into the one error below.
        used = 0;
    }
    // The empty check is needed on its own: for "" stoll throws, used becomes 0, which equals the
    // size 0, and the value 0 would otherwise pass.
    if (used != text.size() || text.empty() || value < low || value > high) {
        throw std::invalid_argument(option + " needs a number from " + std::to_string(low) + " to " +
                                    std::to_string(high) + ", not \"" + text + "\"");
    }
    return value;
}

} // namespace

Options parseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Returns the argument after the flag and advances i past it so the loop does not read it
        // again as a flag; a flag given as the last argument throws "needs a value".
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::invalid_argument(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            // Parsing carries on after --help, so a later bad or unknown option still throws
            // before any help is printed.
            o.help = true;
        } else if (arg == "--port") {
            // 0 is allowed here and means any free port, whose number the server reports after
            // binding.
            o.port = static_cast<int>(number(arg, value(), 0, 65535));
        } else if (arg == "--port-file") {
            o.portFile = value();
        } else if (arg == "--log") {
            o.logFile = value();
        } else if (arg == "--photos") {
            o.photos = static_cast<int>(number(arg, value(), 0, 100000));
        } else if (arg == "--seed") {
            // The upper bound 1 << 62 still fits in long long, so the range check happens before
            // the cast to the unsigned seed.
            o.seed = static_cast<std::uint64_t>(number(arg, value(), 0, 1LL << 62));
        } else if (arg == "--api-key") {
            o.apiKey = value();
        } else if (arg == "--faults-on") {
            // Scope names are matched exactly and case-sensitively; anything else throws rather
            // than falling back to All.
            const std::string scope = value();
            if (scope == "all") {
                o.faultScope = FaultScope::All;
            } else if (scope == "rest") {
                o.faultScope = FaultScope::Rest;
            } else if (scope == "images") {
                o.faultScope = FaultScope::Images;
            } else {
                throw std::invalid_argument("--faults-on takes rest, images or all, not \"" + scope + "\"");
            }
        } else if (arg == "--latency") {
            // Up to 600000 ms, ten minutes of delay before an answer.
            o.latencyMs = static_cast<int>(number(arg, value(), 0, 600000));
        } else if (arg == "--fail-status") {
            // Any status from 100 to 599 is accepted here, while --redirect below is limited to
            // the 3xx range.
            o.failStatus = static_cast<int>(number(arg, value(), 100, 599));
        } else if (arg == "--redirect") {
            o.redirect = static_cast<int>(number(arg, value(), 300, 399));
        } else if (arg == "--stall") {
            // --stall takes no value; how long a stalled reply waits is set separately by
            // --stall-seconds, from 1 second to one day.
            o.stall = true;
        } else if (arg == "--stall-seconds") {
            o.stallSeconds = static_cast<int>(number(arg, value(), 1, 86400));
        } else if (arg == "--cut-short") {
            o.cutShort = true;
        } else if (arg == "--trickle-ms") {
            o.trickleMs = static_cast<int>(number(arg, value(), 1, 60000));
        } else if (arg == "--body") {
            const std::string kind = value();
            if (kind == "html") {
                o.body = BodyFault::Html;
            } else if (kind == "empty") {
                o.body = BodyFault::Empty;
            } else if (kind == "truncated") {
                o.body = BodyFault::Truncated;
            } else {
                throw std::invalid_argument("--body takes html, empty or truncated, not \"" + kind + "\"");
            }
        } else if (arg == "--rest-padding") {
            // The cap 64LL << 20 is 67108864 bytes, 64 MiB of padding.
            o.restPadding = number(arg, value(), 0, 64LL << 20);
        } else if (arg == "--original-size") {
            // The value is split at its first 'x': "10000x10000" gives 10000 and 10000, while
            // "10000x" leaves an empty height and "1x2x3" a height of "2x3", both rejected by
            // number with --original-size in the message.
            const std::string size = value();
            const size_t x = size.find('x');
            if (x == std::string::npos) {
                throw std::invalid_argument("--original-size needs WIDTHxHEIGHT, not \"" + size + "\"");
            }
            o.originalWidth = static_cast<int>(number(arg, size.substr(0, x), 1, 30000));
            o.originalHeight = static_cast<int>(number(arg, size.substr(x + 1), 1, 30000));
        } else if (arg == "--awkward-from") {
            // Positions up to one million are accepted, far beyond the 100000 photos --photos
            // allows.
            o.awkwardFrom = static_cast<int>(number(arg, value(), 0, 1000000));
        } else if (arg == "--hostile-ids") {
            o.hostileIds = true;
        } else if (arg == "--exit-with-parent") {
            o.exitWithParent = true;
        } else if (arg == "--exit-when-gone") {
            o.exitWhenGone = value();
        } else if (arg == "--output") {
            o.outputFile = value();
        } else {
            // Every argument not matched above, a bare word included, is rejected; no positional
            // arguments exist.
            throw std::invalid_argument("unknown option \"" + arg + "\" (see --help)");
        }
    }
    return o;
}

// Returns the usage text; the raw string holds the options and faults, and the loop below adds one
// line per special photo of the catalogue.
std::string helpText() {
    std::string text = R"(Usage: muralto-photo-service [options]

A stand-in for the photo service on 127.0.0.1: the REST interface at /services/rest/ and the image host,
on one port. Parameters travel in the query of a GET or POST.

  REST methods   flickr.interestingness.getList (date, extras, per_page, page)
                 flickr.photos.getInfo (photo_id), flickr.photos.getSizes (photo_id)
  Failure form   <rsp stat="fail"><err code=".." msg=".."/></rsp>: 100 wrong api_key,
                 112 unknown method, 1 unknown photo or a date that is not YYYY-MM-DD
  Images         /<server>/<id>_<secret>_<s|t|m|o>.jpg: s 75x75, t at most 100 px, m at most 240 px,
                 o the original (up to 1600 px, in several shapes); generated on first request, then kept
  Other pages    /photos/... (the photo pages the replies name): a small HTML page
                 /moved/<address>: <address> without faults (where --redirect points)

Options:
  --port N           port to listen on (default 8765; 0: any free port)
  --port-file FILE   write the port, once listening, to FILE
  --exit-with-parent stop (as on SIGTERM) when the thread that started this program ends, so that a test
                     that crashes leaves no simulator behind
  --exit-when-gone FILE  stop (as on SIGTERM) once FILE no longer exists, looked at five times a
                     second: how a program that cannot signal this one (a Windows test under wine) stops it
  --output FILE      write the messages to FILE instead of to standard error (for a starter that cannot
                     hand this program a file as its standard error, such as wine)
  --log FILE         append one JSON line per request: seq, connection (1 for the first accepted
                     connection, counting up), method, target, version, headers, body. Bytes outside
                     printable ASCII are written as \u00XX, one escape per byte
  --photos N         photos in the catalogue (default 60)
  --seed S           varies titles, owners, secrets and shapes; ids never change (default 1)
  --api-key KEY      the api_key requests must carry (default the program's default key)

Faults (off by default; they act on the requests chosen by --faults-on):
  --faults-on WHAT   rest, images or all (default all)
  --latency MS       wait MS milliseconds before answering
  --fail-status N    answer with status N and a small HTML body
  --redirect N       answer with redirect status N to the same address under /moved
  --stall            send the status line and headers, then nothing (for --stall-seconds, default 600)
  --stall-seconds N  how long a stalled reply waits before the connection is closed
  --cut-short        announce the whole length, send half the body, close the connection
  --trickle-ms MS    send the body's first three bytes one at a time, MS milliseconds apart, then close
  --body KIND        answer with status 200 and, instead of the real body: html (a small HTML page),
                     empty (no bytes) or truncated (its first half); the length announced matches
  --help             this text

Awkward replies and photos (for every request):
  --rest-padding N   add an XML comment of N bytes to every REST reply (e.g. 5242880 for 5 MB)
  --original-size WxH  every original is W x H pixels (e.g. 10000x10000) instead of its own size, in
                     the size lists and in the image; large ones are drawn row by row in a plain pattern
  --awkward-from N   list the special photos below from position N of the list on (0-based; 21 keeps
                     them off the first page of 21), the other photos closing up; their ids stay
  --hostile-ids      the catalogue begins with photos whose ids are no plain file names:
                     ../../escaped, sub/dir, with space, with"quote (answered like any other photo)

Special photos of the catalogue (present when --photos is larger than their position):
)";
    // Each special photo is listed with its id and description, indented by two spaces like the
    // option lines.
    for (const SpecialPhoto& special : specialPhotos()) {
        text += "  " + std::string(special.id) + "  " + special.description + "\n";
    }
    // The first id comes from Catalogue::idAt(0), so the help text follows the catalogue's own
    // numbering.
    text += "Ids count up from " + Catalogue::idAt(0) +
            "; the undated list is in id order, each date gives "
            "another order of the same photos.\n";
    return text;
}

} // namespace photoservice
