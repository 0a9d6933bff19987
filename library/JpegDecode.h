#pragma once

#include <string>
#include <vector>

namespace library {

// A decoded picture: rows top first, three bytes (red, green, blue) per pixel, no padding.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels; // width * height * 3 bytes
};

// Decodes the JPEG file at path at full size with the same libjpeg settings as the bitmap conversion.
// Grayscale pictures come out gray, CMYK ones as RGB. Throws std::runtime_error "Cannot load the picture
// <path>: <reason>" when the file is missing, empty, cut off, damaged (libjpeg's warnings count) or not a
// JPEG at all, or when the picture would need more than 256 MB.
RgbPicture DecodeJpegFile(const std::string& path);

} // namespace library
