#include "library/JpegToBmp.h"

#include "library/JpegReader.h"
#include "platform/AtomicFile.h"
#include "platform/Machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstddef>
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
// gigabytes large. A real photo's file grows with its picture (a 102-megapixel progressive photo of 23 MB
// needs 612 MB), so the budget grows with the file: kBytesPerFileByte for each byte of it, at least
// kMinDecoderMemory, at most half the machine's memory.
constexpr std::uint64_t kMinDecoderMemory = 512ull << 20;
constexpr std::uint64_t kBytesPerFileByte = 256;
// Output rows turned into columns are gathered this many at a time, so that each input row is read in
// runs of this many pixels rather than one.
constexpr std::uint64_t kTurnBand = 16;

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
void fillHeaders(unsigned char* h, const jpeg_decompress_struct& cinfo, std::uint32_t width, std::uint32_t height,
                 std::uint32_t fileSize) {
    std::memset(h, 0, kHeadersSize);
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, fileSize);
    put32(h + 10, kHeadersSize);
    unsigned char* info = h + kFileHeaderSize;
    put32(info, kInfoHeaderSize);
    put32(info + 4, width);
    put32(info + 8, height); // positive: rows are stored bottom-up
    put16(info + 12, 1);     // planes
    put16(info + 14, 24);    // bits per pixel
    if (cinfo.density_unit == 2) {
        const bool swapped = width != cinfo.output_width;
        put32(info + 24, static_cast<std::uint32_t>(swapped ? cinfo.Y_density : cinfo.X_density) * 100);
        put32(info + 28, static_cast<std::uint32_t>(swapped ? cinfo.X_density : cinfo.Y_density) * 100);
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

std::uint64_t decoderBudget(std::uint64_t fileBytes) {
    const std::uint64_t machine = platform::physicalMemoryBytes() / 2;
    const std::uint64_t scaled =
        fileBytes > (~std::uint64_t(0) / kBytesPerFileByte) ? ~std::uint64_t(0) : fileBytes * kBytesPerFileByte;
    return std::max(kMinDecoderMemory, machine == 0 ? scaled : std::min(scaled, machine));
}

// Writes the picture as a bitmap, turned as its Exif orientation says. Rows that stay rows (orientations 1
// to 4) go straight to their bottom-up place in the file, reversed where the picture is mirrored; a turn
// that makes rows of columns (5 to 8) needs the whole picture before the first row of the bitmap is known.
class BitmapSink : public jpeg::RowSink {
public:
    BitmapSink(std::FILE* out, std::uint64_t fileBytes) : out_(out), budget_(decoderBudget(fileBytes)) {}

    bool begin(jpeg_decompress_struct& cinfo, char* error) override {
        orientation_ = jpeg::exifOrientation(cinfo);
        width_ = cinfo.output_width;
        height_ = cinfo.output_height;
        const bool swap = SwapsSides(orientation_);
        const std::uint64_t outWidth = swap ? height_ : width_;
        outHeight_ = swap ? width_ : height_;
        rowBytes_ = (outWidth * 3 + 3) & ~std::uint64_t(3); // rows are padded to 4 bytes
        const std::uint64_t fileSize = kHeadersSize + rowBytes_ * outHeight_;
        if (width_ == 0 || height_ == 0 || fileSize > 0xFFFFFFFFu) {
            return refuse(error, "a picture of %llu x %llu pixels is too large for a bitmap", width_, height_);
        }
        const std::uint64_t coefficients = jpeg_has_multiple_scans(&cinfo) ? coefficientBufferBytes(cinfo) : 0;
        const std::uint64_t picture = swap ? width_ * height_ * 3 : 0;
        if (coefficients + picture > budget_) {
            std::snprintf(error, jpeg::kErrorSize,
                          "a picture of %llu x %llu pixels needs %llu MB to convert, more than %llu MB for a file "
                          "of its size",
                          static_cast<unsigned long long>(width_), static_cast<unsigned long long>(height_),
                          static_cast<unsigned long long>((coefficients + picture) >> 20),
                          static_cast<unsigned long long>(budget_ >> 20));
            return false;
        }
        // libjpeg keeps to the limit as well: what does not fit ends in its "backing store" error.
        cinfo.mem->max_memory_to_use = static_cast<long>(budget_ - picture);
        try {
            rows_.assign(rowBytes_ * (swap ? kTurnBand : 1), 0); // the padding stays zero
            if (swap) {
                picture_ = platform::allocateLargeBuffer(picture);
                if (!picture_) {
                    throw std::bad_alloc();
                }
            }
        } catch (const std::bad_alloc&) {
            return refuse(error, "no memory to convert a picture of %llu x %llu pixels", width_, height_);
        }
        unsigned char headers[kHeadersSize];
        fillHeaders(headers, cinfo, static_cast<std::uint32_t>(outWidth), static_cast<std::uint32_t>(outHeight_),
                    static_cast<std::uint32_t>(fileSize));
        return write(headers, kHeadersSize, 0, error);
    }

    JSAMPLE* rowBuffer(JDIMENSION y) override {
        return picture_ ? picture_.get() + std::uint64_t(y) * width_ * 3 : rows_.data();
    }

    bool rowDone(JDIMENSION y, char* error) override {
        if (picture_) {
            return true;
        }
        const bool mirrored = orientation_ == Orientation::Mirror || orientation_ == Orientation::Turn180;
        const bool upsideDown = orientation_ == Orientation::Turn180 || orientation_ == Orientation::Flip;
        if (mirrored) {
            reversePixels(rows_.data(), width_);
        }
        // The top row of the picture is the last row of the file.
        const std::uint64_t fileRow = upsideDown ? y : height_ - 1 - y;
        return write(rows_.data(), rowBytes_, kHeadersSize + fileRow * rowBytes_, error);
    }

    bool end(char* error) override {
        if (!picture_) {
            return true;
        }
        // Output row r is input column c(r), output column k input row y(k). Within a band, output row
        // r0 + i sits at slot count - 1 - i, so that the band lies in the order of the bottom-up file and
        // goes out in one write.
        const bool columnsFromLeft = orientation_ == Orientation::Transpose || orientation_ == Orientation::Turn90;
        const bool rowsFromTop = orientation_ == Orientation::Transpose || orientation_ == Orientation::Turn270;
        const auto inRowBytes = static_cast<std::ptrdiff_t>(width_ * 3);
        const std::ptrdiff_t columnStep = rowsFromTop ? inRowBytes : -inRowBytes; // to the next output column
        const std::ptrdiff_t rowStep = columnsFromLeft ? 3 : -3;                  // to the next output row
        const unsigned char* const topRow = picture_.get() + (rowsFromTop ? 0 : (height_ - 1) * width_ * 3);
        const std::uint64_t outWidth = height_;
        const auto slotBytes = static_cast<std::ptrdiff_t>(rowBytes_);
        for (std::uint64_t r0 = 0; r0 < outHeight_; r0 += kTurnBand) {
            const std::uint64_t count = std::min(kTurnBand, outHeight_ - r0);
            const unsigned char* source = topRow + (columnsFromLeft ? r0 : width_ - 1 - r0) * 3;
            unsigned char* const lastSlot = rows_.data() + (count - 1) * rowBytes_;
            for (std::uint64_t k = 0; k < outWidth; ++k, source += columnStep) {
                unsigned char* target = lastSlot + k * 3;
                const unsigned char* pixel = source;
                for (std::uint64_t i = 0; i < count; ++i, target -= slotBytes, pixel += rowStep) {
                    std::memcpy(target, pixel, 3);
                }
            }
            const std::uint64_t fileRow = outHeight_ - r0 - count;
            if (!write(rows_.data(), count * rowBytes_, kHeadersSize + fileRow * rowBytes_, error)) {
                return false;
            }
        }
        return true;
    }

private:
    static void reversePixels(unsigned char* row, std::uint64_t width) {
        for (std::uint64_t a = 0, b = width - 1; a < b; ++a, --b) {
            std::swap_ranges(row + a * 3, row + a * 3 + 3, row + b * 3);
        }
    }

    static bool refuse(char* error, const char* format, std::uint64_t width, std::uint64_t height) {
        std::snprintf(error, jpeg::kErrorSize, format, static_cast<unsigned long long>(width),
                      static_cast<unsigned long long>(height));
        return false;
    }

    bool write(const unsigned char* bytes, std::uint64_t size, std::uint64_t at, char* error) {
        if (std::fseek(out_, static_cast<long>(at), SEEK_SET) == 0 && std::fwrite(bytes, 1, size, out_) == size) {
            return true;
        }
        std::snprintf(error, jpeg::kErrorSize, "cannot write the bitmap: %s", std::strerror(errno));
        return false;
    }

    std::FILE* out_;
    std::uint64_t budget_;
    Orientation orientation_ = Orientation::Normal;
    std::uint64_t width_ = 0;  // of the decoded picture
    std::uint64_t height_ = 0; // of the decoded picture
    std::uint64_t outHeight_ = 0;
    std::uint64_t rowBytes_ = 0; // of the bitmap
    std::vector<unsigned char> rows_;
    platform::LargeBuffer picture_; // the whole decoded picture, for the turns
};

// The size of the file behind a stream, or 0 when it has none (a pipe).
std::uint64_t fileBytes(std::FILE* in) {
    if (std::fseek(in, 0, SEEK_END) != 0) {
        return 0;
    }
    const long size = std::ftell(in);
    std::rewind(in);
    return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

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
    BitmapSink sink(out.stream(), fileBytes(in.get()));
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
