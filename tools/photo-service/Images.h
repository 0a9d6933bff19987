#pragma once

#include "Catalogue.h"

#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace photoservice {

// The sizes every photo offers, smallest first, as its size list names them.
struct SizeKind {
    char suffix;       // the letter before ".jpg" in the file name
    const char* label; // the size list's label
    int limit;         // longest side in pixels; 0: the original's size
    bool square;       // cropped to a square of limit x limit
};
const std::vector<SizeKind>& sizeKinds();

// The pixel size of a photo's image with this suffix, or nothing for an unknown suffix. The original has
// its stored size; the smaller sizes have the shape of the photo as shown, which for a photo stored on its
// side (Quirk::TurnedOriginal) is the stored shape turned.
std::optional<std::pair<int, int>> imageSize(const Photo& photo, char suffix);

// The path of a photo's image on this server: "/<server>/<id>_<secret>_<suffix>.jpg".
std::string imagePath(const Photo& photo, char suffix);

// A baseline JPEG of the photo's picture at the given size: a gradient with blocks and a disc, all
// coloured from the photo's id, so every size of one photo shows the same picture. storedTurned: the
// picture is stored turned a quarter anticlockwise, width x height being the stored size, with an Exif
// orientation (6) that turns it back, as a phone stores a portrait photo.
std::string renderJpeg(const Photo& photo, int width, int height, bool storedTurned = false);

// A 1x1 GIF: the image that stands where a JPEG is expected.
std::string tinyGif();

// Generated images, each made once on first request and kept. Safe to use from several threads; two
// requests for the same image at once make it only once.
class ImageCache {
public:
    // The bytes and MIME type of a photo's image with this suffix; nothing for an unknown suffix.
    std::optional<std::pair<std::string, std::string>> get(const Photo& photo, char suffix);

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_future<std::string>> images_;
};

} // namespace photoservice
