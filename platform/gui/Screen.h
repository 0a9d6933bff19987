#pragma once

#include <optional>
#include <utility>

namespace platform {

// The primary screen's size.
class Screen {
public:
    // Width and height in pixels: configured when given (the screen_size setting), else the primary
    // screen of the running Qt application in device pixels. Throws std::runtime_error when there is no
    // screen (or no Qt GUI application).
    static std::pair<int, int> primarySize(const std::optional<std::pair<int, int>>& configured);
    // The same, with the screen_size setting read by Settings::load().
    static std::pair<int, int> primarySize();
};

} // namespace platform
