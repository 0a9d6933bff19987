#pragma once

#include "library/AppState.h"
#include "platform/Clock.h"

#include <functional>
#include <string>
#include <utility>

namespace library {

// Whether a photo of width x height suits a screen of the given aspect ratio: the screen's ratio lies
// between 85 % and 115 % of the photo's, both bounds included. The products are compared with the
// screen's ratio directly. A photo without a height (blank or 0) has no ratio and never fits.
bool FitsScreen(std::int32_t width, std::int32_t height, double screenRatio);

// The next-wallpaper choice: walks the table in `dates` order holding DBMutex; every fitting row it passes
// gets date_shown stamped with the clock's time; the first fitting row whose file is in the data folder wins. screenSize
// is asked afresh for every row. Returns the chosen file name, "" when no row fits. Errors (a failed wait,
// a failing screen) pass to the caller.
std::string ChooseNextWallpaper(AppState& state, const std::function<std::pair<int, int>()>& screenSize,
                                const platform::Clock& clock);

// True for a plain file name that stays inside the data folder: not empty, no "/", backslash or ":" (either
// leads out of it on Windows), not "." or "..".
bool IsBareFileName(const std::string& name);

} // namespace library
