// Converts arbitrary bytes, written to a file, from JPEG to the wallpaper bitmap. Bad input must end in
// std::runtime_error with no new file and the old bitmap untouched; a conversion that succeeds must leave
// one complete bitmap whose headers agree with its size, and nothing else, of the size that the header
// reader (which gives a photo's row its shape) names.
//
// Pictures of more than 64 megapixels are left out: a few hundred bytes can describe a picture of a
// gigapixel that libjpeg decodes without complaint (arithmetic coding pads missing data with zeros), and
// writing its 3 GB bitmap takes longer than a fuzz input may. The tests convert a 100-megapixel photo.
#include "library/JpegErrorManager.h"
#include "library/JpegReader.h"
#include "library/JpegToBmp.h"

#include "FuzzScratch.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

constexpr char kOldBitmap[] = "an older bitmap";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t le32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// The picture's size in pixels as its header gives it; 0 when the header cannot be read. Only plain locals
// here: libjpeg's errors arrive by longjmp.
std::uint64_t pixelsOf(const uint8_t* data, size_t size) {
    jpeg_decompress_struct cinfo;
    library::jpeg::ErrorManager err;
    cinfo.err = library::jpeg::attach(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const std::uint64_t pixels = std::uint64_t{cinfo.image_width} * cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (pixelsOf(data, size) > 64'000'000) {
        return 0;
    }
    static fuzzsupport::ScratchFolder folder;
    const std::string jpeg = folder.file("photo_o.jpg");
    const std::string bitmap = jpeg + ".bmp";
    fuzzsupport::writeBytes(jpeg, data, size);
    fuzzsupport::writeBytes(bitmap, reinterpret_cast<const unsigned char*>(kOldBitmap), sizeof kOldBitmap - 1);

    bool converted = true;
    try {
        library::ConvertJpegToBmp(jpeg);
    } catch (const std::runtime_error&) {
        converted = false;
    }
    if (folder.entryCount() != 2) {
        fuzzsupport::finding("the conversion left a file behind");
    }
    if (!converted) {
        if (readAll(bitmap) != kOldBitmap) {
            fuzzsupport::finding("a failed conversion touched the bitmap already there");
        }
        return 0;
    }
    // Read only the headers: the bitmap may be large, and sparse where rows were never written.
    std::ifstream in(bitmap, std::ios::binary);
    std::string headers(54, '\0');
    in.read(headers.data(), 54);
    const std::uintmax_t fileSize = std::filesystem::file_size(bitmap);
    const std::uint32_t width = le32(headers, 18);
    const std::uint32_t height = le32(headers, 22);
    const std::uint64_t row = (std::uint64_t{width} * 3 + 3) / 4 * 4;
    if (!in || headers.compare(0, 2, "BM") != 0 || le32(headers, 2) != fileSize || width == 0 || height == 0 ||
        54 + row * height != fileSize) {
        fuzzsupport::finding("the bitmap's headers do not agree with its size");
    }
    std::uint32_t shownWidth = 0;
    std::uint32_t shownHeight = 0;
    char error[library::jpeg::kErrorSize] = {};
    std::FILE* source = std::fopen(jpeg.c_str(), "rb");
    const bool read = source != nullptr && library::jpeg::readShownSize(source, shownWidth, shownHeight, error);
    if (source != nullptr) {
        std::fclose(source);
    }
    if (!read || shownWidth != width || shownHeight != height) {
        fuzzsupport::finding("the header reader names another size than the bitmap's");
    }
    return 0;
}
