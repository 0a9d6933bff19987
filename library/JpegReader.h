#pragma once

#include "library/ExifOrientation.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace library::jpeg {

// Room for libjpeg's message and a sentence of ours around it.
constexpr std::size_t kErrorSize = JMSG_LENGTH_MAX + 128;

// Where decodeRows hands the picture, row by row. Its functions report a failure by returning false with
// the reason written into error (kErrorSize bytes); they may throw nothing.
class RowSink {
public:
    virtual ~RowSink() = default;
    // The picture's output size is known (cinfo.output_width, output_height) and nothing is decoded yet. May
    // refuse the picture, or set decoder limits such as cinfo.mem->max_memory_to_use.
    virtual bool begin(jpeg_decompress_struct& cinfo, char* error) = 0;
    // Where row y (the top row is 0) is to be decoded: output_width pixels of 3 bytes.
    virtual JSAMPLE* rowBuffer(JDIMENSION y) = 0;
    // Row y has been decoded into its buffer.
    virtual bool rowDone(JDIMENSION y, char* error) = 0;
    // Every row has been decoded, and the picture is whole.
    virtual bool end(char* /*error*/) { return true; }
};

// Decodes the JPEG read from `in` at full size with the program's one set of settings: accurate integer
// DCT, smooth upsampling and block smoothing, as djpeg decodes by default. Pixels come out in colourSpace
// (JCS_RGB or JCS_EXT_BGR); gray pictures widened to it, CMYK and YCCK ones converted. A damaged picture
// fails: libjpeg's warnings (data it made up for what was missing or corrupt) count as errors, and the
// first is reported as "damaged JPEG data: ...". True when every row reached the sink.
bool decodeRows(std::FILE* in, J_COLOR_SPACE colourSpace, RowSink& sink, char* error);

// The size of the JPEG read from `in` as decodeRows' sink would turn it: its width and height at full size,
// swapped when its Exif orientation turns it a quarter. Reads the headers up to the first scan and nothing
// of the picture. False, with the reason in error, for a file whose headers libjpeg cannot read.
bool readShownSize(std::FILE* in, std::uint32_t& width, std::uint32_t& height, char* error);

// The orientation that the picture's Exif segment gives; Normal without one. For RowSink::begin, whose
// decoder keeps the segment.
Orientation exifOrientation(const jpeg_decompress_struct& cinfo);

} // namespace library::jpeg
