/*
 * Probes the displays named in the environment before the toolkit starts: first X, through a full
 * xcb connection that is closed at once, then Wayland, by connecting a Unix socket to the
 * compositor's path. The first that answers sets the kind. Each failure adds its text to problem,
 * and a Wayland success clears an earlier X failure.
 */
#include "platform/gui/Display.h"

#include "platform/Files.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace platform {
namespace {

// True when the X server accepts a connection: the whole handshake, authorisation included.
bool xServerAnswers(std::string& why) {
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    const int error = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (error != 0) {
        why = "the X display \"" + files::env("DISPLAY") + "\" cannot be opened";
    }
    return error == 0;
}

bool waylandAnswers(const std::string& name, std::string& why) {
    const std::string runtime = files::env("XDG_RUNTIME_DIR");
    // A relative name lives under XDG_RUNTIME_DIR: "wayland-0" with runtime "/run/user/1000" gives
    // "/run/user/1000/wayland-0".
    const std::string path = name[0] == '/' ? name : runtime + "/" + name;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if ((name[0] != '/' && runtime.empty()) || path.size() >= sizeof address.sun_path) {
        why = "the Wayland display \"" + name + "\" has no socket path (XDG_RUNTIME_DIR is not set)";
        return false;
    }
    // The length check above leaves room for the terminating null that is copied here.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!connected) {
        why = "the Wayland display \"" + path + "\" does not answer: " + std::strerror(errno);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return connected;
}

} // namespace

ReachableDisplay findDisplay() {
    ReachableDisplay found;
    std::string why;
    const std::string x = files::env("DISPLAY");
    if (!x.empty()) {
        if (xServerAnswers(why)) {
            found.kind = DisplayKind::X11;
            return found;
        }
        found.problem = why;
    }
    const std::string wayland = files::env("WAYLAND_DISPLAY");
    if (!wayland.empty()) {
        if (waylandAnswers(wayland, why)) {
            found.kind = DisplayKind::Wayland;
            found.problem.clear();
            return found;
        }
        // When both variables were set and both failed, the two reasons are kept, joined by "; ".
        found.problem += (found.problem.empty() ? "" : "; ") + why;
    }
    // Only when neither variable is set does this message stand alone; otherwise problem already
    // names the failures.
    if (x.empty() && wayland.empty()) {
        found.problem = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    }
    return found;
}

} // namespace platform
