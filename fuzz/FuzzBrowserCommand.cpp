// The road from a registered browser command and a web address to the browser's argument vector: the
// program path is parsed from the command, the address is encoded, the command line is built as the
// launcher builds it and split as the process starter splits it. Whatever the command and the address
// hold, the browser must get the encoded address back unchanged as its last argument, and the encoding
// must leave nothing in it that could end or split an argument.
//
// The input is the registered command, a zero byte, then the address (no zero byte: the address alone).
#include "platform/ProcessLauncher.h"
#include "preview/BrowserLaunch.h"

#include "FuzzScratch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string command = cut == std::string::npos ? std::string() : input.substr(0, cut);
    const std::string address = cut == std::string::npos ? input : input.substr(cut + 1);

    const std::string path = preview::parseBrowserPath(command);
    if (path.find('"') != std::string::npos || path.find('-') != std::string::npos || path.size() > command.size()) {
        fuzzsupport::finding("the program path keeps a quote or a hyphen, or grew");
    }
    if (command.compare(command.empty() || command[0] != '"' ? 0 : 1, path.size(), path) != 0) {
        fuzzsupport::finding("the program path is not the start of the command");
    }
    (void)preview::browserWorkingDirectory(path);

    const std::string encoded = preview::encodeAddressForCommandLine(address);
    for (unsigned char c : encoded) {
        if (c == '"' || c == ' ' || c == '\t' || c == '\\' || c < 0x20 || c == 0x7F) {
            fuzzsupport::finding("the encoded address holds a quote, blank, backslash or control character");
        }
    }

    const std::string argument = " \"" + encoded + "\"";
    const std::vector<std::string> args = platform::splitCommandLine(path + argument);
    if (args.empty() || args.back() != encoded) {
        fuzzsupport::finding("the browser does not get the encoded address as its last argument");
    }
    // Everything before it comes from the program path alone.
    const std::vector<std::string> fromPath = platform::splitCommandLine(path);
    if (!path.empty() &&
        (args.size() != fromPath.size() + 1 || !std::equal(fromPath.begin(), fromPath.end(), args.begin()))) {
        fuzzsupport::finding("the address changed how the program path splits");
    }
    return 0;
}
