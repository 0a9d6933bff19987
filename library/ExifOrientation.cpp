/*
 * Finds the orientation tag in an Exif APP1 payload by reading its TIFF header and first image
 * directory by hand. Tiff wraps the bytes after the six-byte header and reads 16- and 32-bit
 * values in the order that "II" or "MM" names. Every read past the end fails, so any bad offset
 * ends in Normal rather than a read out of bounds.
 */
#include "library/ExifOrientation.h"

#include <cstdint>
#include <cstring>

namespace library {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

// The TIFF structure inside the segment, read with bounds checks in its own byte order.
class Tiff {
public:
    Tiff(const unsigned char* data, std::size_t size, bool bigEndian) : data_(data), size_(size), big_(bigEndian) {}

    bool u16(std::size_t at, std::uint16_t& v) const {
        // Testing at > size_ first keeps size_ - at from wrapping; with size_ 10, at 9 fails
        // because only 1 byte is left.
        if (at > size_ || size_ - at < 2) {
            return false;
        }
        // "II" is little-endian: the bytes 0x12 0x01 give 0x0112, low byte first.
        v = big_ ? std::uint16_t(data_[at] << 8 | data_[at + 1]) : std::uint16_t(data_[at + 1] << 8 | data_[at]);
        return true;
    }
    bool u32(std::size_t at, std::uint32_t& v) const {
        std::uint16_t a = 0, b = 0;
        if (!u16(at, a) || !u16(at + 2, b)) {
            return false;
        }
        // A 32-bit value is two 16-bit halves; in little-endian order the second half is the high
        // one.
        v = big_ ? (std::uint32_t(a) << 16 | b) : (std::uint32_t(b) << 16 | a);
        return true;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    bool big_;
};

} // namespace

Orientation ExifOrientation(const unsigned char* data, std::size_t size) {
    constexpr std::size_t kHeader = 6; // "Exif\0\0"
    // At least 14 bytes: six of header, then the TIFF byte order, magic and directory offset.
    if (data == nullptr || size < kHeader + 8 || std::memcmp(data, "Exif\0\0", kHeader) != 0) {
        return Orientation::Normal;
    }
    const unsigned char* tiffData = data + kHeader;
    const std::size_t tiffSize = size - kHeader;
    const bool big = tiffData[0] == 'M' && tiffData[1] == 'M';
    if (!big && !(tiffData[0] == 'I' && tiffData[1] == 'I')) {
        return Orientation::Normal;
    }
    const Tiff tiff(tiffData, tiffSize, big);
    std::uint16_t magic = 0;
    std::uint32_t directory = 0;
    std::uint16_t entries = 0;
    // The magic 42 sits at offset 2, the directory offset at 4, both counted from the TIFF start;
    // the directory begins with its entry count.
    if (!tiff.u16(2, magic) || magic != 42 || !tiff.u32(4, directory) || !tiff.u16(directory, entries)) {
        return Orientation::Normal;
    }
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Entries are 12 bytes each after the 2-byte count: with the directory at 8, entry 1
        // starts at 8 + 2 + 12 = 22. A SHORT value with count 1 lies in the first two bytes of the
        // value field.
        const std::size_t entry = std::size_t(directory) + 2 + 12 * std::size_t(i);
        std::uint16_t tag = 0, type = 0, value = 0;
        std::uint32_t count = 0;
        if (!tiff.u16(entry, tag) || !tiff.u16(entry + 2, type) || !tiff.u32(entry + 4, count) ||
            !tiff.u16(entry + 8, value)) {
            return Orientation::Normal;
        }
        if (tag == kOrientationTag) {
            // The first orientation tag decides. A wrong type, a count other than 1 or a value
            // outside 1 to 8 gives Normal without looking further; 6 maps to Turn90 because the
            // enum starts at 1.
            return type == kShortType && count == 1 && value >= 1 && value <= 8 ? static_cast<Orientation>(value)
                                                                                : Orientation::Normal;
        }
    }
    return Orientation::Normal;
}

} // namespace library
