/*
 * Loads a whole JPEG into an RgbPicture. PictureSink is the RowSink that jpeg::decodeRows drives:
 * begin sizes the pixel buffer once the output size is known, rowBuffer points each row straight
 * into that buffer, and rowDone has nothing left to do. DecodeJpegFile opens the file, runs the
 * decoder and turns any failure text into an exception.
 */
#include "library/JpegDecode.h"

#include "library/JpegReader.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace library {
namespace {

// The same ceiling as the toolkit's own image reader (256 MB): a picture for the screen never needs more,
// and a few bytes of header must not make us allocate gigabytes.
constexpr std::uint64_t kMaxPictureBytes = 256ull * 1024 * 1024;

// Keeps the rows in memory, top first.
class PictureSink : public jpeg::RowSink {
public:
    explicit PictureSink(RgbPicture& picture) : picture_(picture) {}

    bool begin(jpeg_decompress_struct& cinfo, char* error) override {
        // Computed in 64 bits so the product cannot wrap: 20000 x 20000 pixels need 1.2e9 bytes,
        // over the 268435456 ceiling, and are refused before any allocation.
        const std::uint64_t size = std::uint64_t(cinfo.output_width) * 3 * cinfo.output_height;
        if (size > kMaxPictureBytes) {
            std::snprintf(error, jpeg::kErrorSize, "a picture of %u x %u pixels is too large to show",
                          cinfo.output_width, cinfo.output_height);
            return false;
        }
        try {
            // bad_alloc is turned into false here because a sink may throw nothing.
            picture_.pixels.resize(size);
        } catch (const std::bad_alloc&) {
            std::snprintf(error, jpeg::kErrorSize, "no memory for a picture of %u x %u pixels", cinfo.output_width,
                          cinfo.output_height);
            return false;
        }
        picture_.width = static_cast<int>(cinfo.output_width);
        picture_.height = static_cast<int>(cinfo.output_height);
        return true;
    }
    // Row y starts width * 3 * y bytes in, so row 2 of a 100-pixel-wide picture starts at 600;
    // this relies on begin having set width.
    JSAMPLE* rowBuffer(JDIMENSION y) override { return picture_.pixels.data() + std::size_t(picture_.width) * 3 * y; }
    bool rowDone(JDIMENSION, char*) override { return true; }

private:
    RgbPicture& picture_;
};

} // namespace

RgbPicture DecodeJpegFile(const std::string& path) {
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error("Cannot load the picture " + path + ": " + why);
    };
    // The file is closed on every path, also when fail throws.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!in) {
        fail(std::strerror(errno));
    }
    RgbPicture picture;
    PictureSink sink(picture);
    char error[jpeg::kErrorSize] = {};
    if (!jpeg::decodeRows(in.get(), JCS_RGB, sink, error)) {
        fail(error);
    }
    return picture;
}

} // namespace library
