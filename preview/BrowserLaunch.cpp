/*
 * Turns a web address into a browser process. OpenUrl screens the address, percent-encodes it and
 * puts it in quotes. It then asks the DefaultBrowser for its registered command, takes the program
 * path from it with parseBrowserPath, and has the ProcessLauncher start path plus argument in the
 * program's folder. Failures to find or start the browser go to the MessageSink as plain messages.
 */
#include "preview/BrowserLaunch.h"

namespace preview {

std::string parseBrowserPath(const std::string& command) {
    // A leading quote is skipped, so `"C:\Apps\web.exe" %1` gives C:\Apps\web.exe, stopping at the
    // closing quote.
    std::size_t i = (!command.empty() && command[0] == '"') ? 1 : 0;
    std::string path;
    for (; i < command.size() && command[i] != '-' && command[i] != '"'; ++i) {
        path += command[i];
    }
    return path;
}

void GetDefaultBrowser(std::string& path, platform::DefaultBrowser& browser, platform::MessageSink& messages,
                       const std::string& homePage) {
    // Cleared first, so the path is empty whenever the lookup fails.
    path.clear();
    std::optional<std::string> command = browser.command();
    if (!command || command->empty()) {
        messages.show(platform::MessageSink::Kind::Plain,
                      "Default browser cound not be determined\rPlease start your browser manually and visit " +
                          homePage);
        return;
    }
    path = parseBrowserPath(*command);
}

bool isOpenableAddress(const std::string& address) {
    // https is taken as well as http: the service's pages are served over https today.
    return address.compare(0, 7, "http://") == 0 || address.compare(0, 8, "https://") == 0;
}

std::string encodeAddressForCommandLine(const std::string& address) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes are taken unsigned, so those above 0x7F pass unchanged while controls below 0x20 are
    // caught: "a b" becomes "a%20b" and a quote becomes %22.
    for (unsigned char c : address) {
        // A quote would end the argument, a space or control character could split it, and backslashes
        // before the closing quote would escape it.
        if (c == '"' || c == ' ' || c == '\\' || c < 0x20 || c == 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string browserWorkingDirectory(const std::string& path) {
    // For example, "C:\Apps\web.exe" gives "C:\Apps\", and "C:web.exe" gives "C:".
    const std::size_t last = path.find_last_of("/\\:");
    return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

BrowserLauncher::BrowserLauncher(platform::MessageSink& messages, std::shared_ptr<platform::DefaultBrowser> browser,
                                 std::shared_ptr<platform::ProcessLauncher> launcher, std::string homePage)
    : messages_(messages), browser_(std::move(browser)), launcher_(std::move(launcher)),
      homePage_(std::move(homePage)) {
    if (!browser_) {
        browser_ = platform::systemDefaultBrowser();
    }
    if (!launcher_) {
        launcher_ = platform::systemProcessLauncher();
    }
}

void BrowserLauncher::OpenUrl(const std::string& address) {
    if (address == "N/A" || !isOpenableAddress(address)) {
        return;
    }
    // The leading space separates the quoted address from the program path it is appended to.
    const std::string argument = " \"" + encodeAddressForCommandLine(address) + "\"";
    std::string path;
    GetDefaultBrowser(path, *browser_, messages_, homePage_);
    const std::string workingDir = browserWorkingDirectory(path);
    if (!launcher_->start(path + argument, workingDir)) {
        messages_.show(platform::MessageSink::Kind::Plain,
                       "Browser could not be started\n\rPlease open your browser manually and go to:\n\r" + argument);
    }
}

} // namespace preview
