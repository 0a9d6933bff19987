#pragma once

#include <cstddef>

namespace library {

// The Exif orientation of a picture: how its stored rows must be turned to show it as taken. 1 is as
// stored; 2 mirrored left to right; 3 turned 180 degrees; 4 mirrored top to bottom; 5 mirrored along the
// top-left to bottom-right diagonal; 6 turned 90 degrees clockwise; 7 mirrored along the other diagonal;
// 8 turned 90 degrees anticlockwise. 5 to 8 swap width and height.
enum class Orientation { Normal = 1, Mirror, Turn180, Flip, Transpose, Turn90, Transverse, Turn270 };

// Reads the orientation tag of the first image directory from an APP1 segment's payload (beginning
// "Exif\0\0"). Anything else, a damaged segment or a value out of range gives Normal.
Orientation ExifOrientation(const unsigned char* data, std::size_t size);

// True for the orientations that swap width and height.
inline bool SwapsSides(Orientation o) {
    return o >= Orientation::Transpose;
}

} // namespace library
