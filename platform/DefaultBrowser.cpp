/*
 * Finds the default browser's command on freedesktop systems. command() tries $BROWSER first. It
 * then asks the xdg tools for a desktop id through the injected CommandRunner, finds that desktop
 * file under the application folders, and returns its raw Exec value. A step that finds nothing
 * ends the chain with no value. Nothing is parsed or expanded.
 */
#include "platform/DefaultBrowser.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {

namespace {

namespace fs = std::filesystem;

// The xdg tools answer at once; a hung one must not hang the GUI for long.
constexpr std::chrono::milliseconds kQueryTimeout{5000};

// An unset variable reads as empty, so callers treat unset and empty alike.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// Errors such as a missing folder or denied access read as "not a file" instead of throwing.
bool isFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

} // namespace

XdgDefaultBrowser::XdgDefaultBrowser() : XdgDefaultBrowser(std::make_shared<ProcessCommandRunner>()) {}

XdgDefaultBrowser::XdgDefaultBrowser(std::shared_ptr<CommandRunner> runner) : runner_(std::move(runner)) {}

std::optional<std::string> XdgDefaultBrowser::command() {
    std::string browser = env("BROWSER");
    if (!browser.empty()) {
        return browser;
    }
    std::optional<std::string> id = defaultDesktopId();
    if (!id) {
        return std::nullopt;
    }
    std::optional<std::string> file = findDesktopFile(*id, applicationFolders());
    if (!file) {
        return std::nullopt;
    }
    return readDesktopExec(*file);
}

std::optional<std::string> XdgDefaultBrowser::defaultDesktopId() {
    // The queries are tried in order. The first one that starts, ends in time with status 0 and
    // names an id wins.
    const std::vector<std::vector<std::string>> queries = {
        {"xdg-settings", "get", "default-web-browser"},
        {"xdg-mime", "query", "default", "x-scheme-handler/http"},
    };
    for (const auto& query : queries) {
        CommandResult result = runner_->run(query, kQueryTimeout);
        if (!result.started || result.timedOut || result.exitStatus != 0) {
            continue;
        }
        // The answer is one desktop id; a list separated by ";" starts with the preferred one.
        std::string id = trimmed(result.out.substr(0, result.out.find_first_of(";\n")));
        // A blank answer falls through to the next query. Example:
        // "firefox.desktop;other.desktop\n" yields firefox.desktop.
        if (!id.empty()) {
            return id;
        }
    }
    return std::nullopt;
}

std::vector<std::string> applicationFolders() {
    std::vector<std::string> folders;
    std::string dataHome = env("XDG_DATA_HOME");
    if (dataHome.empty()) {
        // When HOME is unset too, this becomes "/.local/share".
        dataHome = env("HOME") + "/.local/share";
    }
    folders.push_back(dataHome + "/applications/");
    std::string dataDirs = env("XDG_DATA_DIRS");
    if (dataDirs.empty()) {
        dataDirs = "/usr/local/share:/usr/share";
    }
    std::size_t begin = 0;
    // Empty entries are skipped, and the loop ends once begin passes the end. Example: "/a::/b"
    // gives /a/applications/ and /b/applications/.
    while (begin <= dataDirs.size()) {
        std::size_t end = dataDirs.find(':', begin);
        if (end == std::string::npos) {
            end = dataDirs.size();
        }
        if (end > begin) {
            folders.push_back(dataDirs.substr(begin, end - begin) + "/applications/");
        }
        begin = end + 1;
    }
    return folders;
}

std::optional<std::string> findDesktopFile(const std::string& desktopId, const std::vector<std::string>& folders) {
    const std::string suffix = ".desktop";
    // Rejects ids no longer than ".desktop", ids containing a "/" that could leave the folder, and
    // ids with an embedded NUL.
    if (desktopId.size() <= suffix.size() ||
        desktopId.compare(desktopId.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        desktopId.find('/') != std::string::npos || desktopId.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    for (const std::string& folder : folders) {
        if (isFile(fs::path(folder) / desktopId)) {
            return (fs::path(folder) / desktopId).string();
        }
        // In a sub-folder the id is the relative path with "-" for "/": kde4/konqueror.desktop is
        // kde4-konqueror.desktop.
        std::error_code ec;
        // Any error, on opening or while walking, sets ec and ends the walk of this folder. The
        // next folder is then tried.
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // Plain files at the top level were already checked by the direct lookup above.
            if (it.depth() == 0 && !it->is_directory(ec)) {
                continue;
            }
            std::string relative = fs::relative(it->path(), folder, ec).generic_string();
            for (char& c : relative) {
                if (c == '/') {
                    c = '-';
                }
            }
            // Example: under /usr/share/applications/ the file kde4/konqueror.desktop gives
            // kde4-konqueror.desktop. The isFile test keeps directories from matching.
            if (relative == desktopId && isFile(it->path())) {
                return it->path().string();
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> readDesktopExec(const std::string& desktopFilePath) {
    // The file is read in binary mode, so the CR before each LF is stripped by hand below.
    std::ifstream in(desktopFilePath, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    bool inEntry = false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Each group header switches inEntry. Exec keys before any header, or in other groups, are
        // ignored.
        if (!line.empty() && line[0] == '[') {
            inEntry = trimmed(line) == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) {
            continue;
        }
        const std::size_t eq = line.find('=');
        // Keys are compared after trimming, so keys such as Exec[de] do not match. The first
        // matching line wins.
        if (eq == std::string::npos || trimmed(line.substr(0, eq)) != "Exec") {
            continue;
        }
        // Spaces around "=" belong to the file's syntax; the value itself is handed on untouched.
        const std::size_t value = line.find_first_not_of(" \t", eq + 1);
        // An Exec key with nothing after "=" gives an empty string, not "no value". Trailing
        // blanks are kept.
        return value == std::string::npos ? std::string() : line.substr(value);
    }
    return std::nullopt;
}

} // namespace platform
