#pragma once

// Test pictures for the bitmap conversion: a small JPEG writer (libjpeg's compressor, rows streamed from a
// pixel function so that large pictures need no memory) and a reader for the bitmaps that come out.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QProcess>
#include <QStringList>

#include <jpeglib.h>

namespace testsupport::jpeg {

enum class Kind { Rgb, Gray, Cmyk, Ycck };

struct JpegShape {
    int width = 33;
    int height = 17;
    Kind kind = Kind::Rgb;
    int lumaH = 2; // luma sampling factors against chroma 1x1: 2x2 is 4:2:0, 1x1 is 4:4:4
    int lumaV = 2;
    bool progressive = false;
    int quality = 90;
    int densityUnit = 0; // 0 aspect only, 1 dots per inch, 2 dots per cm
    int xDensity = 1;
    int yDensity = 1;
    bool adobeMarker = true; // CMYK and YCCK only: without it a reader takes the samples as plain ink
    int restartRows = 0;
    int exifOrientation = 0; // 1 to 8: an Exif segment (APP1) with this orientation follows the JFIF header
};

// Fills the samples of pixel (x, y): 3 for Rgb (R, G, B), 1 for Gray, 4 for Cmyk and Ycck (C, M, Y, K).
using PixelFn = std::function<void(int x, int y, unsigned char* samples)>;

// A busy pattern with edges and gradients, so that sampling and smoothing choices change the result.
inline void patternPixel(int x, int y, unsigned char* s, int components) {
    const unsigned char v[4] = {
        static_cast<unsigned char>((x * 7 + y * 3) & 0xFF),
        static_cast<unsigned char>(((x / 4 + y / 4) % 2) ? 230 : 20),
        static_cast<unsigned char>((x * y + 40) & 0xFF),
        static_cast<unsigned char>((x * 11) ^ (y * 5)),
    };
    for (int i = 0; i < components; ++i) {
        s[i] = v[i];
    }
}

inline int componentsOf(Kind kind) {
    return kind == Kind::Gray ? 1 : kind == Kind::Rgb ? 3 : 4;
}

inline std::string be16(unsigned v) {
    return std::string{static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
}

// The payload of an Exif segment whose first image directory holds a Make entry and one orientation entry
// (any number, so that values out of range can be written too).
inline std::string exifPayload(int orientation, bool bigEndian) {
    const auto u16 = [bigEndian](unsigned v) {
        return bigEndian ? be16(v) : std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
    };
    const auto u32 = [&](unsigned v) {
        return bigEndian ? u16(v >> 16) + u16(v & 0xFFFF) : u16(v & 0xFFFF) + u16(v >> 16);
    };
    std::string tiff = (bigEndian ? "MM" : "II") + u16(42) + u32(8);
    tiff += u16(2);                                                // two entries
    tiff += u16(0x010F) + u16(2) + u32(4) + std::string("Cam", 4); // Make: "Cam"
    tiff += u16(0x0112) + u16(3) + u32(1) + u16(static_cast<unsigned>(orientation)) + u16(0);
    tiff += u32(0); // no further directory
    return std::string("Exif\0\0", 6) + tiff;
}

// Writes a JPEG file; throws when the file cannot be opened.
inline void writeJpeg(const std::string& path, const JpegShape& shape, const PixelFn& pixel = {}) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        throw std::runtime_error("cannot create " + path);
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    const int components = componentsOf(shape.kind);
    cinfo.image_width = static_cast<JDIMENSION>(shape.width);
    cinfo.image_height = static_cast<JDIMENSION>(shape.height);
    cinfo.input_components = components;
    cinfo.in_color_space = shape.kind == Kind::Gray ? JCS_GRAYSCALE : shape.kind == Kind::Rgb ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    if (shape.kind == Kind::Ycck) {
        jpeg_set_colorspace(&cinfo, JCS_YCCK);
    }
    if (shape.kind == Kind::Cmyk || shape.kind == Kind::Ycck) {
        cinfo.write_Adobe_marker = shape.adobeMarker ? TRUE : FALSE;
    }
    jpeg_set_quality(&cinfo, shape.quality, TRUE);
    if (shape.kind == Kind::Rgb) {
        cinfo.comp_info[0].h_samp_factor = shape.lumaH;
        cinfo.comp_info[0].v_samp_factor = shape.lumaV;
    }
    cinfo.density_unit = static_cast<UINT8>(shape.densityUnit);
    cinfo.X_density = static_cast<UINT16>(shape.xDensity);
    cinfo.Y_density = static_cast<UINT16>(shape.yDensity);
    cinfo.restart_in_rows = shape.restartRows;
    if (shape.progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (shape.exifOrientation != 0) {
        const std::string exif = exifPayload(shape.exifOrientation, false);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()),
                          static_cast<unsigned>(exif.size()));
    }
    std::vector<unsigned char> row(static_cast<size_t>(shape.width) * components);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < shape.width; ++x) {
            if (pixel) {
                pixel(x, y, &row[static_cast<size_t>(x) * components]);
            } else {
                patternPixel(x, y, &row[static_cast<size_t>(x) * components], components);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(out);
}

// A bitmap as read back: its headers' main fields and its pixels top-down as R, G, B.
struct Bitmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bitsPerPixel = 0;
    std::uint32_t fileSize = 0;
    std::uint32_t dataOffset = 0;
    std::vector<unsigned char> rgb;

    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

inline std::uint32_t le32(const std::string& b, size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at))) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at + 1))) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at + 2))) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at + 3))) << 24;
}

// Reads an uncompressed bottom-up bitmap of 24 bits, or of 8 bits with a palette; throws on anything else.
inline Bitmap readBitmap(const std::string& b) {
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') {
        throw std::runtime_error("not a bitmap");
    }
    Bitmap bmp;
    bmp.fileSize = le32(b, 2);
    bmp.dataOffset = le32(b, 10);
    bmp.width = static_cast<std::int32_t>(le32(b, 18));
    bmp.height = static_cast<std::int32_t>(le32(b, 22));
    bmp.bitsPerPixel = static_cast<unsigned char>(b[28]) | static_cast<unsigned char>(b[29]) << 8;
    if (bmp.width <= 0 || bmp.height <= 0 || (bmp.bitsPerPixel != 24 && bmp.bitsPerPixel != 8) || le32(b, 30) != 0) {
        throw std::runtime_error("unsupported bitmap");
    }
    const size_t rowBytes = (static_cast<size_t>(bmp.width) * bmp.bitsPerPixel / 8 + 3) & ~size_t(3);
    if (b.size() < bmp.dataOffset + rowBytes * bmp.height) {
        throw std::runtime_error("bitmap is cut short");
    }
    bmp.rgb.resize(static_cast<size_t>(bmp.width) * bmp.height * 3);
    for (int y = 0; y < bmp.height; ++y) {
        const size_t row = bmp.dataOffset + (static_cast<size_t>(bmp.height) - 1 - y) * rowBytes;
        for (int x = 0; x < bmp.width; ++x) {
            unsigned char* px = &bmp.rgb[(static_cast<size_t>(y) * bmp.width + x) * 3];
            size_t bgr = row + static_cast<size_t>(x) * 3;
            if (bmp.bitsPerPixel == 8) {
                bgr = 54 + static_cast<size_t>(static_cast<unsigned char>(b[row + x])) * 4; // palette entry
            }
            px[0] = static_cast<unsigned char>(b[bgr + 2]);
            px[1] = static_cast<unsigned char>(b[bgr + 1]);
            px[2] = static_cast<unsigned char>(b[bgr]);
        }
    }
    return bmp;
}

// What djpeg (package libjpeg-turbo-progs) writes for a JPEG with its default settings and bitmap output: the
// reference for the program's conversion. djpeg exits with 2 after a warning and still writes the picture.
// Throws when djpeg cannot run or fails.
inline std::string djpegBmp(const std::string& jpegPath) {
    QProcess djpeg;
    djpeg.start(QStringLiteral("djpeg"), {QStringLiteral("-bmp"), QString::fromStdString(jpegPath)});
    if (!djpeg.waitForFinished(120000) || djpeg.exitStatus() != QProcess::NormalExit || djpeg.exitCode() == 1) {
        throw std::runtime_error("djpeg failed on " + jpegPath + ": " + djpeg.readAllStandardError().toStdString());
    }
    return djpeg.readAllStandardOutput().toStdString();
}

} // namespace testsupport::jpeg
