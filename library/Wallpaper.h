#pragma once

#include "library/AppState.h"
#include "platform/DesktopWallpaper.h"

#include <functional>
#include <string>

namespace library {

// Installs the JPEG DataFolder + fileName as the desktop wallpaper: converts it to a bitmap beside it
// (an existing bitmap is used as it is, however old), hands the bitmap to the desktop and marks the row
// active; the bitmap is recorded as the one the desktop shows (RecordShownWallpaper). When the desktop does
// not take it (DesktopWallpaper::set throws) the row is not marked. Nothing happens when no file is there.
// Raises nothing: an error is written to log as one line "Error: " + its text, turned from the system's
// UTF-8 into the program's Windows-1252 (characters it lacks become "?"). A name that is not a bare file name inside
// the data folder is refused that way too.
void ChangeWallpaper(AppState& state, const std::string& fileName, platform::DesktopWallpaper& desktop,
                     const std::function<void(const std::string&)>& log);

} // namespace library
