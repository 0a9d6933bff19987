#pragma once

// Screen dumps of xwd, which the desktop tests take of a private X server.
#include <QByteArray>
#include <QImage>

#include <cstdint>

namespace testsupport {

// A screen dump of xwd (ZPixmap, 24 or 32 bits per pixel, true colour) as an image; a null image when the
// dump is not one.
inline QImage imageFromXwd(const QByteArray& dump) {
    // The header is 32-bit big-endian fields; then the colour map (12 bytes an entry), then the rows.
    const auto field = [&](int index) -> std::uint32_t {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = v << 8 | static_cast<unsigned char>(dump.at(index * 4 + i));
        }
        return v;
    };
    if (dump.size() < 100) {
        return {};
    }
    const std::uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const std::uint32_t bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    const std::uint32_t masks[3] = {field(14), field(15), field(16)};
    const std::uint32_t bytes = bitsPerPixel / 8;
    const qsizetype start = headerSize + colours * 12;
    if ((bytes != 3 && bytes != 4) || dump.size() < start + qsizetype(bytesPerLine) * height) {
        return {};
    }
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const unsigned char*>(dump.constData() + start + qsizetype(y) * bytesPerLine);
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint32_t pixel = 0;
            for (std::uint32_t i = 0; i < bytes; ++i) {
                const std::uint32_t byte = row[x * bytes + i];
                pixel |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
            }
            int channel[3];
            for (int c = 0; c < 3; ++c) {
                std::uint32_t mask = masks[c], value = pixel & mask;
                while (mask != 0 && (mask & 1) == 0) {
                    mask >>= 1;
                    value >>= 1;
                }
                channel[c] = static_cast<int>(value);
            }
            image.setPixel(static_cast<int>(x), static_cast<int>(y), qRgb(channel[0], channel[1], channel[2]));
        }
    }
    return image;
}

} // namespace testsupport
