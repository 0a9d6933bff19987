#include "library/NextWallpaper.h"

#include "library/WallpaperDb.h"
#include "platform/Files.h"

namespace library {

bool FitsScreen(std::int32_t width, std::int32_t height, double screenRatio) {
    if (height == 0) {
        return false;
    }
    double r = static_cast<double>(width) / static_cast<double>(height);
    return r * 1.15 >= screenRatio && r * 0.85 <= screenRatio;
}

std::string ChooseNextWallpaper(AppState& state, const std::function<std::pair<int, int>()>& screenSize,
                                const platform::Clock& clock) {
    std::string chosen;
    WalkRowsByDates(state, [&](DatesWalkRow& row) {
        auto [w, h] = screenSize();
        double s = static_cast<double>(w) / static_cast<double>(h);
        if (FitsScreen(row.width(), row.height(), s)) {
            row.stampShown(clock.now());
            // A row whose file is gone (trimmed at exit, deleted by hand) is passed over like a row without one.
            const std::string name = row.filename();
            if (!name.empty() && platform::files::isFile(state.DataFolder + name)) {
                chosen = name;
            }
        }
        return chosen.empty();
    });
    return chosen;
}

bool IsBareFileName(const std::string& name) {
    // A backslash or a colon leads out of the folder on Windows (..\x, C:x), so no system's name may hold them.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
           name.find('\0') == std::string::npos;
}

} // namespace library
