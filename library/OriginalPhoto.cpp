/*
 * Reads the size a stored JPEG will show with once installed, from its headers, and writes it into
 * the photo's row when the row differs. DownloadOriginal stores the file first, then
 * ReconcilePhotoSize passes InstalledPictureSize's result to CorrectPhotoSize; an unreadable size
 * leaves the row as it is.
 */
#include "library/OriginalPhoto.h"

#include "library/JpegReader.h"
#include "library/WallpaperDb.h"
#include "service/PhotoId.h"

#include <cstdio>
#include <limits>
#include <memory>

namespace library {

std::optional<PictureSize> InstalledPictureSize(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    char error[jpeg::kErrorSize] = {};
    // A side above the int32 maximum cannot be held by PictureSize without turning negative, so it
    // counts as unreadable.
    constexpr auto kMax = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    if (!in || !jpeg::readShownSize(in.get(), width, height, error) || width > kMax || height > kMax) {
        return std::nullopt;
    }
    return PictureSize{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

bool ReconcilePhotoSize(AppState& state, const std::string& id, const std::string& path) {
    const std::optional<PictureSize> size = InstalledPictureSize(path);
    return size && CorrectPhotoSize(state, id, size->width, size->height);
}

bool DownloadOriginal(AppState& state, const std::string& id, const std::string& url,
                      const transport::Timeouts& timeouts, std::string& reason) {
    const std::string path = state.DataFolder + id + service::kOriginalSuffix;
    if (!transport::DownloadToFile(url, path, timeouts, reason)) {
        return false;
    }
    // The original is stored either way, so whether the row changed does not affect the result.
    ReconcilePhotoSize(state, id, path);
    return true;
}

} // namespace library
