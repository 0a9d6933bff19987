#include "library/JpegToBmp.h"

#include "library/JpegReader.h"
#include "platform/AtomicFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace library {
namespace {

constexpr unsigned kFileHeaderSize = 14;
constexpr unsigned kInfoHeaderSize = 40;
constexpr unsigned kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
// What libjpeg may allocate for one conversion. A baseline file needs a few rows at a time; a progressive
// one is decoded from a buffer of all its coefficients, which a few hundred bytes of header can make
// gigabytes large.
constexpr std::uint64_t kMaxDecoderMemory = 512ull << 20;

void put16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, std::uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// The two headers of a 24-bit bitmap, filled as djpeg fills them: no image size (allowed for BI_RGB), the
// density only when the JPEG gives it in dots per centimetre.
void fillHeaders(unsigned char* h, const jpeg_decompress_struct& cinfo, std::uint32_t fileSize) {
    std::memset(h, 0, kHeadersSize);
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, fileSize);
    put32(h + 10, kHeadersSize);
    unsigned char* info = h + kFileHeaderSize;
    put32(info, kInfoHeaderSize);
    put32(info + 4, cinfo.output_width);
    put32(info + 8, cinfo.output_height); // positive: rows are stored bottom-up
    put16(info + 12, 1);                  // planes
    put16(info + 14, 24);                 // bits per pixel
    if (cinfo.density_unit == 2) {
        put32(info + 24, static_cast<std::uint32_t>(cinfo.X_density) * 100);
        put32(info + 28, static_cast<std::uint32_t>(cinfo.Y_density) * 100);
    }
}

// The size of libjpeg's whole-image coefficient buffer: 64 coefficients of 2 bytes per 8x8 block of each
// component, the block rows rounded up to the component's sampling factor as libjpeg allocates them.
std::uint64_t coefficientBufferBytes(const jpeg_decompress_struct& cinfo) {
    std::uint64_t bytes = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        const std::uint64_t factor = c.v_samp_factor > 0 ? static_cast<std::uint64_t>(c.v_samp_factor) : 1;
        const std::uint64_t rows = (c.height_in_blocks + factor - 1) / factor * factor;
        bytes += std::uint64_t{c.width_in_blocks} * rows * DCTSIZE2 * sizeof(JCOEF);
    }
    return bytes;
}

// Writes each row straight to its bottom-up place in the bitmap file.
class BitmapSink : public jpeg::RowSink {
public:
    explicit BitmapSink(std::FILE* out) : out_(out) {}

    bool begin(jpeg_decompress_struct& cinfo, char* error) override {
        const std::uint64_t width = cinfo.output_width;
        const std::uint64_t height = cinfo.output_height;
        rowBytes_ = (width * 3 + 3) & ~std::uint64_t(3); // rows are padded to 4 bytes
        height_ = height;
        const std::uint64_t fileSize = kHeadersSize + rowBytes_ * height;
        if (width == 0 || height == 0 || fileSize > 0xFFFFFFFFu) {
            std::snprintf(error, jpeg::kErrorSize, "a picture of %llu x %llu pixels is too large for a bitmap",
                          static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
            return false;
        }
        if (jpeg_has_multiple_scans(&cinfo) && coefficientBufferBytes(cinfo) > kMaxDecoderMemory) {
            std::snprintf(error, jpeg::kErrorSize,
                          "a picture of %llu x %llu pixels in several scans needs %llu MB to decode, more than %llu MB",
                          static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                          static_cast<unsigned long long>(coefficientBufferBytes(cinfo) >> 20),
                          static_cast<unsigned long long>(kMaxDecoderMemory >> 20));
            return false;
        }
        // libjpeg keeps to the limit as well: what does not fit ends in its "backing store" error.
        cinfo.mem->max_memory_to_use = static_cast<long>(kMaxDecoderMemory);
        try {
            row_.assign(rowBytes_, 0); // the padding stays zero
        } catch (const std::bad_alloc&) {
            std::snprintf(error, jpeg::kErrorSize, "no memory for a row of %llu pixels",
                          static_cast<unsigned long long>(width));
            return false;
        }
        unsigned char headers[kHeadersSize];
        fillHeaders(headers, cinfo, static_cast<std::uint32_t>(fileSize));
        return write(headers, kHeadersSize, 0, error);
    }

    JSAMPLE* rowBuffer(JDIMENSION) override { return row_.data(); }

    bool rowDone(JDIMENSION y, char* error) override {
        // The top row of the picture is the last row of the file.
        return write(row_.data(), rowBytes_, kHeadersSize + (height_ - 1 - y) * rowBytes_, error);
    }

private:
    bool write(const unsigned char* bytes, std::uint64_t size, std::uint64_t at, char* error) {
        if (std::fseek(out_, static_cast<long>(at), SEEK_SET) == 0 && std::fwrite(bytes, 1, size, out_) == size) {
            return true;
        }
        std::snprintf(error, jpeg::kErrorSize, "cannot write the bitmap: %s", std::strerror(errno));
        return false;
    }

    std::FILE* out_;
    std::uint64_t rowBytes_ = 0;
    std::uint64_t height_ = 0;
    std::vector<unsigned char> row_;
};

} // namespace

void ConvertJpegToBmpFile(const std::string& jpegPath, const std::string& bmpPath) {
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error("cannot convert " + jpegPath + " to a bitmap: " + why);
    };
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(jpegPath.c_str(), "rb"), std::fclose);
    if (!in) {
        fail(std::strerror(errno));
    }
    platform::AtomicFile out(bmpPath);
    std::string why;
    if (!out.open(why)) {
        fail(why);
    }
    BitmapSink sink(out.stream());
    char error[jpeg::kErrorSize] = {};
    if (!jpeg::decodeRows(in.get(), JCS_EXT_BGR, sink, error)) {
        fail(error);
    }
    if (!out.commit(why)) {
        fail(why);
    }
}

void ConvertJpegToBmp(const std::string& path) {
    ConvertJpegToBmpFile(path, path + ".bmp");
}

} // namespace library
