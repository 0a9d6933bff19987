#pragma once

#include "library/AppState.h"
#include "transport/Http.h"

#include <cstdint>
#include <optional>
#include <string>

namespace library {

// A picture's width and height.
struct PictureSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The size of the JPEG at path as its wallpaper bitmap will have it: the picture's size, sides swapped
// when its Exif orientation turns it a quarter. Reads the file's headers only. Nothing for a file that
// cannot be opened or whose headers are not a JPEG's.
std::optional<PictureSize> InstalledPictureSize(const std::string& path);

// Makes the photo's row agree with its original at path, as it will be installed. The row's width and
// height come from the service's size list, which gives a photo stored on its side (a phone's portrait
// photo with Exif orientation 6) in its stored shape, while the wallpaper is turned; the walk's fit test
// must see the turned shape. A row with width and height that differ from InstalledPictureSize gets
// those; anything else (no row, a row without a size, an unreadable file) is left alone. True when the
// row changed. Throws TableError when the table's lock cannot be had.
bool ReconcilePhotoSize(AppState& state, const std::string& id, const std::string& path);

// Fetches a photo's original into the data folder (DataFolder + id + "_o.jpg") and, once it is there,
// reconciles the photo's row with it (above). Every path that stores an original goes through here, so
// every stored original has a row that tells its installed shape. Returns as transport::DownloadToFile.
bool DownloadOriginal(AppState& state, const std::string& id, const std::string& url,
                      const transport::Timeouts& timeouts, std::string& reason);

} // namespace library
