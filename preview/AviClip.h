#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <chrono>
#include <stdexcept>
#include <vector>

namespace preview {

// A clip that cannot be played: damaged, cut short, or in a form the animation control does not play.
class AviClipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The frames of an uncompressed AVI clip with 8 bits per pixel and a palette, as the animation control
// plays them. Only the first video stream is read; its frames are the stream's "##db" (or "##dc") chunks
// in the movi list, in file order.
struct AviClip {
    int width = 0;
    int height = 0;
    std::chrono::microseconds frameDuration{0};
    std::vector<QRgb> palette;  // opaque colours, as many as the clip defines
    std::vector<QImage> frames; // Format_Indexed8 with the palette, top row first

    // Reads a clip from the bytes of an AVI file. Throws AviClipError saying what is damaged or unsupported.
    static AviClip fromBytes(const QByteArray& bytes);
    // Reads the clip of that name from the program's resources (e.g. "LoadingAVI"). Throws AviClipError.
    static AviClip fromResource(const QString& name);
};

} // namespace preview
