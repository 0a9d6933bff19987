#pragma once

#include "platform/DefaultBrowser.h"
#include "platform/MessageSink.h"
#include "platform/ProcessLauncher.h"
#include "preview/Addresses.h"

#include <memory>
#include <string>

namespace preview {

// The program path of a registered browser command: after an optional leading double quote, everything up
// to the next double quote or hyphen, or to the end. Nothing is trimmed, so `prog -url %1` gives "prog ".
std::string parseBrowserPath(const std::string& command);

// Looks up the default browser's program path. On failure (no command, or an empty one) shows the lookup
// message naming homePage and leaves path empty.
void GetDefaultBrowser(std::string& path, platform::DefaultBrowser& browser, platform::MessageSink& messages,
                       const std::string& homePage);

// True for the addresses that open in the browser: those beginning exactly with "http://" or "https://".
bool isOpenableAddress(const std::string& address);

// The address with every double quote, space, backslash and control character percent-encoded, so that
// between double quotes on a command line it is always exactly one argument, read back unchanged.
std::string encodeAddressForCommandLine(const std::string& address);

// The folder part of a program path: everything up to and including its last "/", "\" or ":"; empty when
// it has none.
std::string browserWorkingDirectory(const std::string& path);

// Opens web addresses in the user's default browser, reporting failures in message boxes.
class BrowserLauncher {
public:
    // Null browser or launcher: the desktop's default browser and the real process launcher.
    explicit BrowserLauncher(platform::MessageSink& messages, std::shared_ptr<platform::DefaultBrowser> browser = {},
                             std::shared_ptr<platform::ProcessLauncher> launcher = {},
                             std::string homePage = homePageAddress());

    // Starts the browser with the address as its one argument. "N/A" and addresses that are neither http
    // nor https are ignored without a word; a browser that cannot be found or started is reported.
    void OpenUrl(const std::string& address);

private:
    platform::MessageSink& messages_;
    std::shared_ptr<platform::DefaultBrowser> browser_;
    std::shared_ptr<platform::ProcessLauncher> launcher_;
    std::string homePage_;
};

} // namespace preview
