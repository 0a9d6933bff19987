#pragma once

#include <QImage>

#include <string>

namespace preview {

// The JPEG file at path as an image for the screen, decoded by libjpeg (never by a toolkit plugin). Throws
// std::runtime_error, as library::DecodeJpegFile does, when the file is missing or not a readable JPEG.
QImage loadJpegPicture(const std::string& path);

} // namespace preview
