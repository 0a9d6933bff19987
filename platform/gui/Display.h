#pragma once

#include <string>

namespace platform {

// What kind of display the program can open.
// System: the system has one display of its own, nothing to choose (Windows).
enum class DisplayKind { None, X11, Wayland, System };

struct ReachableDisplay {
    DisplayKind kind = DisplayKind::None;
    std::string problem; // with None: what was tried and why it failed
};

// Finds the display the program can open, without asking the toolkit (which ends the process when a display
// it was told of cannot be opened): the X server that DISPLAY names when it accepts a connection (XWayland
// included), else the Wayland compositor whose socket WAYLAND_DISPLAY names (under XDG_RUNTIME_DIR unless an
// absolute path) when it answers.
ReachableDisplay findDisplay();

} // namespace platform
