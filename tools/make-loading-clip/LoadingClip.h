#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace loadingclip {

using Bytes = std::vector<std::uint8_t>;

// One 8-bit frame: width x height palette indices, top row first, no padding.
using IndexedFrame = std::vector<std::uint8_t>;

struct Rgb {
    std::uint8_t r, g, b;
};

// Writes an uncompressed AVI file: one video stream of 8-bit palette frames (BI_RGB, bottom-up rows padded to
// four bytes), the frames as "00db" chunks of the movi list, and an idx1 index marking every frame a key frame.
Bytes writeAvi(int width, int height, std::uint32_t microsecondsPerFrame, const std::vector<Rgb>& palette,
               const std::vector<IndexedFrame>& frames);

// The program's loading clip: a ring of dots with a bright head turning once over the clip, 32 x 32 pixels,
// 31 frames of 50 000 us, on a silver background that is palette index 0 and nowhere else.
Bytes makeLoadingClip();

// The program icon: a small landscape picture in a dark frame, 16 x 16 pixels, 24-bit colour, as an .ico file.
Bytes makeProgramIcon();

// Writes bytes to a file; false on failure.
bool writeFile(const std::string& path, const Bytes& bytes);

} // namespace loadingclip
