#pragma once

#include "platform/CommandRunner.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Where the command of the user's default web browser is kept. The text is handed on exactly as the system
// stores it; picking the program out of it is the caller's business.
class DefaultBrowser {
public:
    virtual ~DefaultBrowser() = default;
    // The browser's command as stored, unchanged (possibly empty); no value when none is registered.
    virtual std::optional<std::string> command() = 0;
};

// The desktop's default browser: $BROWSER when set, else the Exec= line of the desktop file that
// `xdg-settings get default-web-browser` (or `xdg-mime query default x-scheme-handler/http`) names, looked up
// under $XDG_DATA_HOME and $XDG_DATA_DIRS, each followed by /applications.
class XdgDefaultBrowser : public DefaultBrowser {
public:
    // Asks the real xdg tools.
    XdgDefaultBrowser();
    // Asks through runner (tests answer for the xdg tools).
    explicit XdgDefaultBrowser(std::shared_ptr<CommandRunner> runner);

    // $BROWSER, else the default browser's Exec= value; no value when neither is found.
    std::optional<std::string> command() override;

private:
    std::optional<std::string> defaultDesktopId();

    std::shared_ptr<CommandRunner> runner_;
};

// The default browser of Windows: the default value of HKEY_CLASSES_ROOT\http\shell\open\command, read as
// text (REG_SZ or REG_EXPAND_SZ, unexpanded) and handed on as UTF-8. No value when the key cannot be
// opened, has no default value, the value is empty or it is not text.
class RegistryDefaultBrowser : public DefaultBrowser {
public:
    std::optional<std::string> command() override;
};

// The system's default browser: RegistryDefaultBrowser on Windows, XdgDefaultBrowser elsewhere.
std::shared_ptr<DefaultBrowser> systemDefaultBrowser();

// The folders that hold desktop files, most important first: $XDG_DATA_HOME (default ~/.local/share) and
// each of $XDG_DATA_DIRS (default /usr/local/share:/usr/share), each followed by "/applications/".
std::vector<std::string> applicationFolders();

// The path of the desktop file with that id in the first folder that has it; a desktop id names a file
// below a folder with "-" standing for "/" between sub-folders. No value when absent or the id is not a
// plain file name ending in ".desktop".
std::optional<std::string> findDesktopFile(const std::string& desktopId, const std::vector<std::string>& folders);

// The raw value of the Exec key of the [Desktop Entry] group; no value when the file cannot be read or
// has no such key.
std::optional<std::string> readDesktopExec(const std::string& desktopFilePath);

} // namespace platform
