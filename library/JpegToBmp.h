#pragma once

#include <string>

namespace library {

// Decodes the JPEG file at path at full size (best-quality settings, smooth upsampling) and writes it as a
// 24-bit Windows bitmap at path + ".bmp", replacing any file there. Grayscale pictures become 24-bit gray,
// CMYK ones RGB. Throws std::runtime_error with the reason on any read, decode or write failure (missing,
// empty, cut-off or damaged file, not a JPEG, a size the bitmap format cannot hold); a failed conversion
// leaves no new bitmap and does not touch one already at the target.
void ConvertJpegToBmp(const std::string& path);

// The same conversion with an explicit target path.
void ConvertJpegToBmpFile(const std::string& jpegPath, const std::string& bmpPath);

} // namespace library
