// Reads arbitrary bytes as an AVI clip. A clip that cannot be played must be refused with AviClipError;
// a clip that is read must hold frames the animation control can draw as they are.
#include "preview/AviClip.h"

#include "FuzzScratch.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    preview::AviClip clip;
    try {
        clip = preview::AviClip::fromBytes(bytes);
    } catch (const preview::AviClipError&) {
        return 0;
    }
    if (clip.frames.empty() || clip.frameDuration.count() <= 0 || clip.palette.empty() || clip.palette.size() > 256) {
        fuzzsupport::finding("a clip was read without frames, frame time or palette");
    }
    volatile unsigned sum = 0;
    for (const QImage& frame : clip.frames) {
        if (frame.width() != clip.width || frame.height() != clip.height || frame.format() != QImage::Format_Indexed8 ||
            static_cast<std::size_t>(frame.colorCount()) != clip.palette.size()) {
            fuzzsupport::finding("a frame does not match the clip's size and palette");
        }
        for (int y = 0; y < frame.height(); ++y) {
            const uchar* line = frame.constScanLine(y);
            for (int x = 0; x < frame.width(); ++x) {
                if (line[x] >= clip.palette.size()) {
                    fuzzsupport::finding("a frame uses a colour outside the palette");
                }
                sum = sum + line[x];
            }
        }
    }
    (void)sum;
    return 0;
}
