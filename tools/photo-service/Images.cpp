#include "Images.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <jpeglib.h>
#include <stdexcept>

namespace photoservice {

namespace {

const std::vector<SizeKind> kSizeKinds = {
    {'s', "Square", 75, true},
    {'t', "Thumbnail", 100, false},
    {'m', "Small", 240, false},
    {'o', "Original", 0, false},
};

struct Rgb {
    int r, g, b;
};

// Colours and layout of a photo's picture, all taken from its id.
struct Design {
    Rgb top, bottom, block, disc;
    double discX, discY, discR; // in units of the picture's shorter side
    int columns, rows;
};

Design designFor(const Photo& photo) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : photo.id) {
        h = (h ^ c) * 1099511628211ULL;
    }
    auto take = [&h](int n) {
        h = h * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<int>((h >> 33) % static_cast<std::uint64_t>(n));
    };
    Design d;
    d.top = {take(256), take(256), take(256)};
    d.bottom = {take(256), take(256), take(256)};
    d.block = {take(256), take(256), take(256)};
    d.disc = {200 + take(56), 120 + take(136), take(120)};
    d.discX = 0.2 + take(60) / 100.0;
    d.discY = 0.2 + take(60) / 100.0;
    d.discR = 0.08 + take(12) / 100.0;
    d.columns = 3 + take(4);
    d.rows = 2 + take(3);
    return d;
}

int mix(int a, int b, double t) {
    return static_cast<int>(a + (b - a) * t);
}

// The picture's colour at (u, v), both in [0, 1) across the whole original frame.
Rgb colourAt(const Design& d, double u, double v, double aspect) {
    Rgb c{mix(d.top.r, d.bottom.r, v), mix(d.top.g, d.bottom.g, v), mix(d.top.b, d.bottom.b, v)};
    const int col = static_cast<int>(u * d.columns);
    const int row = static_cast<int>(v * d.rows);
    if (v > 0.6 && (col + row) % 2 == 0) {
        c = {(c.r + d.block.r) / 2, (c.g + d.block.g) / 2, (c.b + d.block.b) / 2};
    }
    // The disc stays round whatever the shape: distances are measured in units of the shorter side.
    const double scaleU = aspect >= 1 ? aspect : 1.0;
    const double scaleV = aspect >= 1 ? 1.0 : 1.0 / aspect;
    const double du = (u - d.discX) * scaleU;
    const double dv = (v - d.discY) * scaleV;
    if (du * du + dv * dv < d.discR * d.discR) {
        c = d.disc;
    }
    return c;
}

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

void onJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Pictures above this many pixels are drawn row by row in a plain pattern: a 10000 x 10000 original would
// otherwise take seconds to draw and 300 MB to hold.
constexpr long long kLargePicture = 16LL * 1000 * 1000;

// Fills one row of RGB pixels (width * 3 bytes) of the picture.
using RowFiller = std::function<void(int y, unsigned char* row)>;

// Compresses the rows that fill gives. Only plain locals live here, as setjmp requires.
// An Exif segment's payload (little-endian TIFF) whose one image directory holds the orientation alone.
std::string exifOrientationPayload(int orientation) {
    std::string payload("Exif\0\0II*\0\x08\0\0\0", 14);
    payload += std::string("\x01\0", 2);                              // one entry:
    payload += std::string("\x12\x01\x03\0\x01\0\0\0", 8);            // orientation, SHORT, one value
    payload += static_cast<char>(orientation) + std::string(3, '\0'); // the value, padded to 4 bytes
    payload += std::string(4, '\0');                                  // no further directory
    return payload;
}

bool compress(const RowFiller& fill, int width, int height, int exifOrientation, unsigned char** out,
              unsigned long* outSize) {
    jpeg_compress_struct info;
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onJpegError;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, out, outSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (exifOrientation != 0) {
        const std::string exif = exifOrientationPayload(exifOrientation);
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                          static_cast<unsigned>(exif.size()));
    }
    // The row lives in libjpeg's own pool, so a longjmp leaks nothing.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               static_cast<JDIMENSION>(width) * 3, 1);
    while (info.next_scanline < info.image_height) {
        fill(static_cast<int>(info.next_scanline), row[0]);
        jpeg_write_scanlines(&info, row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

const std::vector<SizeKind>& sizeKinds() {
    return kSizeKinds;
}

std::optional<std::pair<int, int>> imageSize(const Photo& photo, char suffix) {
    for (const SizeKind& kind : kSizeKinds) {
        if (kind.suffix != suffix) {
            continue;
        }
        if (kind.square) {
            return std::make_pair(kind.limit, kind.limit);
        }
        if (kind.limit == 0) {
            return std::make_pair(photo.width, photo.height);
        }
        const bool turned = photo.quirk == Quirk::TurnedOriginal;
        const int width = turned ? photo.height : photo.width;
        const int height = turned ? photo.width : photo.height;
        const int longest = std::max(width, height);
        if (longest <= kind.limit) {
            return std::make_pair(width, height);
        }
        const double scale = static_cast<double>(kind.limit) / longest;
        return std::make_pair(std::max(1, static_cast<int>(std::lround(width * scale))),
                              std::max(1, static_cast<int>(std::lround(height * scale))));
    }
    return std::nullopt;
}

std::string imagePath(const Photo& photo, char suffix) {
    return "/" + photo.server + "/" + photo.id + "_" + photo.secret + "_" + suffix + ".jpg";
}

std::string renderJpeg(const Photo& photo, int width, int height, bool storedTurned) {
    const Design design = designFor(photo);
    const bool shownTurned = photo.quirk == Quirk::TurnedOriginal;
    // The photo as shown, and the frame drawn: for a picture stored turned, its size as shown.
    const double aspect =
        shownTurned ? static_cast<double>(photo.height) / photo.width : static_cast<double>(photo.width) / photo.height;
    const int frameWidth = storedTurned ? height : width;
    const int frameHeight = storedTurned ? width : height;
    // A size of another shape than the original (the square) shows the original's centre.
    const double frameAspect = static_cast<double>(frameWidth) / frameHeight;
    double spanU = 1.0, spanV = 1.0;
    if (frameAspect < aspect) {
        spanU = frameAspect / aspect;
    } else if (frameAspect > aspect) {
        spanV = aspect / frameAspect;
    }
    RowFiller fill = [&](int y, unsigned char* row) {
        for (int x = 0; x < width; ++x) {
            // Stored turned anticlockwise: the stored pixel (x, y) is the shown pixel (height - 1 - y, x).
            const int shownX = storedTurned ? height - 1 - y : x;
            const int shownY = storedTurned ? x : y;
            const double u = 0.5 - spanU / 2 + spanU * (shownX + 0.5) / frameWidth;
            const double v = 0.5 - spanV / 2 + spanV * (shownY + 0.5) / frameHeight;
            const Rgb c = colourAt(design, u, v, aspect);
            row[x * 3] = static_cast<unsigned char>(c.r);
            row[x * 3 + 1] = static_cast<unsigned char>(c.g);
            row[x * 3 + 2] = static_cast<unsigned char>(c.b);
        }
    };
    if (static_cast<long long>(width) * height > kLargePicture) {
        // The design's gradient from top to bottom, with its block colour in every eighth column.
        fill = [&](int y, unsigned char* row) {
            const double v = (y + 0.5) / height;
            const Rgb c{mix(design.top.r, design.bottom.r, v), mix(design.top.g, design.bottom.g, v),
                        mix(design.top.b, design.bottom.b, v)};
            for (int x = 0; x < width; ++x) {
                const Rgb& p = (x / 64) % 8 == 0 ? design.block : c;
                row[x * 3] = static_cast<unsigned char>(p.r);
                row[x * 3 + 1] = static_cast<unsigned char>(p.g);
                row[x * 3 + 2] = static_cast<unsigned char>(p.b);
            }
        };
    }
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = compress(fill, width, height, storedTurned ? 6 : 0, &buffer, &size);
    std::string jpeg = ok ? std::string(reinterpret_cast<const char*>(buffer), size) : std::string();
    std::free(buffer);
    if (!ok) {
        throw std::runtime_error("JPEG compression failed");
    }
    return jpeg;
}

std::string tinyGif() {
    static const unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                                         0x00, 0x00, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04,
                                         0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                                         0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    return std::string(reinterpret_cast<const char*>(kGif), sizeof kGif);
}

std::optional<std::pair<std::string, std::string>> ImageCache::get(const Photo& photo, char suffix) {
    const auto size = imageSize(photo, suffix);
    if (!size) {
        return std::nullopt;
    }
    if (suffix == 't' && photo.quirk == Quirk::ThumbNotJpeg) {
        return std::make_pair(tinyGif(), std::string("image/gif"));
    }
    const std::string key = photo.id + "_" + suffix;
    std::shared_future<std::string> image;
    std::promise<std::string> promise;
    bool mine = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = images_.find(key);
        if (it == images_.end()) {
            image = promise.get_future().share();
            images_.emplace(key, image);
            mine = true;
        } else {
            image = it->second;
        }
    }
    if (mine) {
        try {
            const bool storedTurned = suffix == 'o' && photo.quirk == Quirk::TurnedOriginal;
            promise.set_value(renderJpeg(photo, size->first, size->second, storedTurned));
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
    }
    return std::make_pair(image.get(), std::string("image/jpeg"));
}

} // namespace photoservice
