#pragma once

#include "platform/DesktopWallpaper.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace testsupport {

// Keeps every bitmap path instead of changing the desktop.
class RecordingDesktopWallpaper : public platform::DesktopWallpaper {
public:
    // Records the path; then throws std::runtime_error(failWith) when failWith is not empty.
    void set(const std::string& bmpPath) override {
        paths.push_back(bmpPath);
        if (!failWith.empty()) {
            throw std::runtime_error(failWith);
        }
    }

    std::vector<std::string> paths;
    std::string failWith;
};

} // namespace testsupport
