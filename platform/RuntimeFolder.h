#pragma once

#include <string>

namespace platform {

// The folder of the program's mutexes, owner lock and owner socket: one for every process of the user on the
// machine, whether the session started it or cron or a systemd timer did (which set no XDG_RUNTIME_DIR).
// $XDG_RUNTIME_DIR when it is set; else the user's runtime folder that the login manager keeps
// (/run/user/<uid>) when it is there and the user's own; else a private folder /tmp/muralto-<uid>, made with
// mode 0700 when missing. Ends with "/". Empty when none of them can be had safely (the private folder
// belongs to somebody else, is a link, or cannot be made).
std::string runtimeFolder();

// The same choice with its inputs given: the value of XDG_RUNTIME_DIR, the folder holding the per-user
// runtime folders ("/run/user") and the folder the private one is made in ("/tmp").
std::string runtimeFolderFrom(const std::string& xdgRuntimeDir, const std::string& userRuntimeBase,
                              const std::string& temporaryBase);

} // namespace platform
