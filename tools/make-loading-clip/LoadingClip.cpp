#include "LoadingClip.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace loadingclip {

namespace {

// Little-endian writer with size fields that are filled in once their chunk is complete.
class Writer {
public:
    void fourcc(const char* code) { bytes_.insert(bytes_.end(), code, code + 4); }
    void u8(std::uint32_t v) { bytes_.push_back(std::uint8_t(v)); }
    void u16(std::uint32_t v) {
        bytes_.push_back(std::uint8_t(v));
        bytes_.push_back(std::uint8_t(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void raw(const std::uint8_t* data, std::size_t n) { bytes_.insert(bytes_.end(), data, data + n); }

    // Writes a chunk header with a placeholder size; returns where the size goes.
    std::size_t openChunk(const char* id) {
        fourcc(id);
        std::size_t at = bytes_.size();
        u32(0);
        return at;
    }
    std::size_t openList(const char* listType, const char* form = "LIST") {
        std::size_t at = openChunk(form);
        fourcc(listType);
        return at;
    }
    // Sets the size of the chunk whose size field is at `at`, and pads the chunk to an even length.
    void close(std::size_t at) {
        std::uint32_t size = std::uint32_t(bytes_.size() - at - 4);
        for (int i = 0; i < 4; ++i) {
            bytes_[at + i] = std::uint8_t(size >> (8 * i));
        }
        if (size % 2 != 0) {
            bytes_.push_back(0);
        }
    }
    std::size_t size() const { return bytes_.size(); }
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

constexpr double kPi = 3.14159265358979323846;

std::uint8_t mix(std::uint8_t from, std::uint8_t to, double t) {
    return std::uint8_t(std::lround(from + (to - from) * t));
}

} // namespace

Bytes writeAvi(int width, int height, std::uint32_t microsecondsPerFrame, const std::vector<Rgb>& palette,
               const std::vector<IndexedFrame>& frames) {
    // DIB rows are stored bottom-up, each padded to a multiple of four bytes.
    const std::uint32_t stride = std::uint32_t((width + 3) / 4 * 4);
    const std::uint32_t frameBytes = stride * std::uint32_t(height);
    const std::uint32_t count = std::uint32_t(frames.size());

    Writer w;
    std::size_t riff = w.openList("AVI ", "RIFF");

    std::size_t hdrl = w.openList("hdrl");
    std::size_t avih = w.openChunk("avih");
    w.u32(microsecondsPerFrame);
    w.u32(std::uint32_t(std::uint64_t(frameBytes) * 1000000 / microsecondsPerFrame)); // max bytes per second
    w.u32(0);                                                                         // padding granularity
    w.u32(0x10);                                                                      // AVIF_HASINDEX
    w.u32(count);
    w.u32(0); // initial frames
    w.u32(1); // streams
    w.u32(frameBytes);
    w.u32(std::uint32_t(width));
    w.u32(std::uint32_t(height));
    for (int i = 0; i < 4; ++i) {
        w.u32(0);
    }
    w.close(avih);

    std::size_t strl = w.openList("strl");
    std::size_t strh = w.openChunk("strh");
    w.fourcc("vids");
    w.fourcc("DIB ");
    w.u32(0); // flags
    w.u16(0); // priority
    w.u16(0); // language
    w.u32(0); // initial frames
    // The rate is rate / scale frames per second: scale in microseconds over a rate of one second.
    w.u32(microsecondsPerFrame);
    w.u32(1000000);
    w.u32(0); // start
    w.u32(count);
    w.u32(frameBytes);
    w.u32(0xFFFFFFFF); // quality: default
    w.u32(0);          // sample size: varies
    w.u16(0);
    w.u16(0);
    w.u16(std::uint32_t(width));
    w.u16(std::uint32_t(height));
    w.close(strh);

    std::size_t strf = w.openChunk("strf");
    w.u32(40); // BITMAPINFOHEADER
    w.u32(std::uint32_t(width));
    w.u32(std::uint32_t(height)); // positive: bottom-up
    w.u16(1);                     // planes
    w.u16(8);                     // bits per pixel
    w.u32(0);                     // BI_RGB
    w.u32(frameBytes);
    w.u32(0);
    w.u32(0);
    w.u32(std::uint32_t(palette.size())); // colours used
    w.u32(0);                             // colours important: all
    for (const Rgb& c : palette) {
        const std::uint8_t quad[4] = {c.b, c.g, c.r, 0};
        w.raw(quad, 4);
    }
    w.close(strf);
    w.close(strl);
    w.close(hdrl);

    std::size_t movi = w.openList("movi");
    const std::size_t moviType = movi + 4; // index offsets count from the list's "movi" type code
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint8_t> row(stride, 0);
    for (const IndexedFrame& frame : frames) {
        offsets.push_back(std::uint32_t(w.size() - moviType));
        std::size_t chunk = w.openChunk("00db");
        for (int y = height - 1; y >= 0; --y) {
            std::copy_n(frame.begin() + std::ptrdiff_t(y) * width, width, row.begin());
            w.raw(row.data(), row.size());
        }
        w.close(chunk);
    }
    w.close(movi);

    std::size_t idx1 = w.openChunk("idx1");
    for (std::uint32_t offset : offsets) {
        w.fourcc("00db");
        w.u32(0x10); // AVIIF_KEYFRAME
        w.u32(offset);
        w.u32(frameBytes);
    }
    w.close(idx1);
    w.close(riff);
    return w.take();
}

Bytes makeLoadingClip() {
    constexpr int kSize = 32;
    constexpr int kFrames = 31;
    constexpr int kDots = 12;
    constexpr int kSamples = 4; // per pixel and axis, for smooth dot edges
    constexpr double kCentre = 16.0;
    constexpr double kRing = 10.5;
    constexpr double kDot = 2.4;
    const Rgb background{192, 192, 192};
    const Rgb ink{24, 60, 150};

    // Index 0 is the background; 1..255 shade from the background towards the ink.
    std::vector<Rgb> palette(256);
    for (int k = 0; k < 256; ++k) {
        double t = k / 255.0;
        palette[k] = {mix(background.r, ink.r, t), mix(background.g, ink.g, t), mix(background.b, ink.b, t)};
    }

    double dotX[kDots];
    double dotY[kDots];
    for (int i = 0; i < kDots; ++i) {
        const double angle = 2 * kPi * i / kDots;
        dotX[i] = kCentre + kRing * std::sin(angle);
        dotY[i] = kCentre - kRing * std::cos(angle);
    }

    std::vector<IndexedFrame> frames;
    for (int f = 0; f < kFrames; ++f) {
        // The head turns clockwise once over the clip; dots further behind it are paler.
        const double head = 2 * kPi * f / kFrames;
        double strength[kDots];
        for (int i = 0; i < kDots; ++i) {
            double behind = std::fmod(head - 2 * kPi * i / kDots + 4 * kPi, 2 * kPi);
            double fade = std::max(0.0, 1.0 - behind / (1.6 * kPi));
            strength[i] = 0.2 + 0.8 * fade * fade;
        }
        IndexedFrame frame(kSize * kSize, 0);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                double sum = 0;
                for (int sy = 0; sy < kSamples; ++sy) {
                    for (int sx = 0; sx < kSamples; ++sx) {
                        double px = x + (sx + 0.5) / kSamples;
                        double py = y + (sy + 0.5) / kSamples;
                        double best = 0;
                        for (int i = 0; i < kDots; ++i) {
                            const double dx = px - dotX[i];
                            const double dy = py - dotY[i];
                            if (dx * dx + dy * dy <= kDot * kDot) {
                                best = std::max(best, strength[i]);
                            }
                        }
                        sum += best;
                    }
                }
                frame[y * kSize + x] = std::uint8_t(std::lround(sum / (kSamples * kSamples) * 255));
            }
        }
        frames.push_back(std::move(frame));
    }
    return writeAvi(kSize, kSize, 50000, palette, frames);
}

Bytes makeProgramIcon() {
    constexpr int kSize = 16;
    auto pixel = [](int x, int y) -> Rgb {
        if (x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1) {
            return {60, 60, 70}; // frame
        }
        double hill = 10.0 + 1.6 * std::sin(x / 2.6);
        if (y >= 13) {
            return {40, 110, 45};
        }
        if (y >= hill) {
            return {70, 160, 70};
        }
        double sx = x - 10.5, sy = y - 4.5;
        if (sx * sx + sy * sy <= 5.0) {
            return {250, 205, 50}; // sun
        }
        double t = (y - 1) / 10.0; // sky, darker at the top
        return {mix(60, 170, t), mix(120, 210, t), mix(210, 250, t)};
    };

    Writer w;
    // ICONDIR and its one entry.
    w.u16(0);
    w.u16(1);                                         // icon
    w.u16(1);                                         // images
    const std::uint32_t xorBytes = kSize * kSize * 3; // 48-byte rows need no padding
    const std::uint32_t andBytes = kSize * 4;         // one bit per pixel, rows padded to four bytes
    w.u8(kSize);                                      // width
    w.u8(kSize);                                      // height
    w.u8(0);                                          // palette size: none
    w.u8(0);
    w.u16(1);  // planes
    w.u16(24); // bits per pixel
    w.u32(40 + xorBytes + andBytes);
    w.u32(6 + 16);
    // The image: a BITMAPINFOHEADER of twice the height (colour rows, then the mask), rows bottom-up.
    w.u32(40);
    w.u32(kSize);
    w.u32(kSize * 2);
    w.u16(1);
    w.u16(24);
    w.u32(0);
    w.u32(xorBytes + andBytes);
    w.u32(0);
    w.u32(0);
    w.u32(0);
    w.u32(0);
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; ++x) {
            Rgb c = pixel(x, y);
            const std::uint8_t bgr[3] = {c.b, c.g, c.r};
            w.raw(bgr, 3);
        }
    }
    for (int y = 0; y < kSize; ++y) {
        w.u32(0); // every pixel opaque
    }
    return w.take();
}

bool writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out.flush());
}

} // namespace loadingclip
