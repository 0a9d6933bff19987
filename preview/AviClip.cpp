/*
 * Parses an in-memory AVI file into an AviClip of indexed 8-bit frames. fromBytes checks the RIFF
 * header and splits the file into chunks with chunksIn. It then takes the first stream list in
 * hdrl whose strh says 'vids', reads that stream's strf with readFormat and derives the frame
 * duration. Finally it walks the movi list, and any 'rec ' list inside it, decoding that stream's
 * frame chunks with readFrame. Every failure throws AviClipError through damaged or unsupported;
 * fromResource reads the bytes from ":/avi/" and puts the clip's name before any such message.
 */
#include "preview/AviClip.h"

#include "preview/Resources.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace preview {

namespace {

// Frames larger than this are refused; the program's clips are 32 x 32.
constexpr std::int64_t kMaxSide = 4096;

// Both helpers throw, so callers need no return after them; the prefix tells a broken file from
// one in a form that is not played.
[[noreturn]] void damaged(const std::string& what) {
    throw AviClipError("the AVI data is damaged: " + what);
}

[[noreturn]] void unsupported(const std::string& what) {
    throw AviClipError("the AVI data is not supported: " + what);
}

std::string str(std::int64_t n) {
    return std::to_string(n);
}

// Little-endian reads that never look past the data; the caller has checked the chunk's size.
class Bytes {
public:
    // Only a reference is held, so the QByteArray must outlive this reader and every Chunk
    // position taken from it.
    explicit Bytes(const QByteArray& data) : data_(data) {}
    std::int64_t size() const { return data_.size(); }
    std::uint8_t u8(std::int64_t at) const { return std::uint8_t(data_.at(qsizetype(at))); }
    // Bytes are assembled low byte first: 0x34 then 0x12 give 0x1234.
    std::uint32_t u16(std::int64_t at) const { return u8(at) | std::uint32_t(u8(at + 1)) << 8; }
    std::uint32_t u32(std::int64_t at) const { return u16(at) | u16(at + 2) << 16; }
    // The 32 bits are read as two's complement, so 0xFFFFFFE0 gives -32, which is how a top-down
    // height arrives.
    std::int32_t i32(std::int64_t at) const { return std::int32_t(u32(at)); }
    // Near the end of the data mid yields fewer than four bytes, so the comparison fails instead
    // of matching.
    bool isCode(std::int64_t at, const char* code) const { return data_.mid(qsizetype(at), 4) == code; }
    std::string code(std::int64_t at) const {
        std::string out;
        for (int i = 0; i < 4; ++i) {
            char c = char(u8(at + i));
            // Unprintable bytes become '?', so an id can go into a message as text, and such an id
            // can never equal a code that is looked for.
            out += (c >= 0x20 && c < 0x7F) ? c : '?';
        }
        return out;
    }
    // A bare pointer with no bounds check; readFrame takes it only after checking that the chunk
    // holds the whole frame.
    const uchar* at(std::int64_t offset) const { return reinterpret_cast<const uchar*>(data_.constData()) + offset; }

private:
    const QByteArray& data_;
};

struct Chunk {
    std::string id;        // the four-character code, printable
    std::int64_t data = 0; // where its data begins
    std::int64_t size = 0; // its data's size
    // A LIST's data begins with its four-character type, so one with fewer than 4 bytes is a list
    // of no type.
    bool isList(const Bytes& b, const char* type) const { return id == "LIST" && size >= 4 && b.isCode(data, type); }
};

// The chunks between begin and end, each of which must lie wholly inside them; `where` names the parent
// for messages.
std::vector<Chunk> chunksIn(const Bytes& b, std::int64_t begin, std::int64_t end, const std::string& where) {
    std::vector<Chunk> chunks;
    std::int64_t at = begin;
    while (at < end) {
        // Each header is 8 bytes: the four-character id, then the little-endian data size.
        if (end - at < 8) {
            damaged("a chunk header in " + where + " is cut short");
        }
        Chunk c{b.code(at), at + 8, b.u32(at + 4)};
        // Both sides are 64-bit, so a claimed size near 4 GiB cannot wrap round and pass.
        if (c.size > end - c.data) {
            damaged("chunk '" + c.id + "' in " + where + " claims " + str(c.size) + " bytes where " +
                    str(end - c.data) + " are left");
        }
        chunks.push_back(c);
        // For example, data at 20 with size 5 puts the next header at 26. A pad byte past end
        // leaves at beyond end, and the loop stops.
        at = c.data + c.size + (c.size & 1); // chunks are padded to an even length
    }
    return chunks;
}

// Returns the first match, pointing into the vector, so it is valid only while that vector lives.
const Chunk* find(const std::vector<Chunk>& chunks, const char* id) {
    for (const Chunk& c : chunks) {
        if (c.id == id) {
            return &c;
        }
    }
    return nullptr;
}

const Chunk* findList(const Bytes& b, const std::vector<Chunk>& chunks, const char* type) {
    for (const Chunk& c : chunks) {
        if (c.isList(b, type)) {
            return &c;
        }
    }
    return nullptr;
}

std::vector<Chunk> listContents(const Bytes& b, const Chunk& list, const std::string& where) {
    // A list's children start after its 4-byte type and end where the list's data ends.
    return chunksIn(b, list.data + 4, list.data + list.size, where);
}

// The video stream's format: BITMAPINFOHEADER and palette.
struct Format {
    std::int64_t width = 0;
    std::int64_t height = 0; // positive: rows stored bottom-up
    std::vector<QRgb> palette;
};

Format readFormat(const Bytes& b, const Chunk& strf) {
    if (strf.size < 40) {
        damaged("the video format (strf) holds " + str(strf.size) + " bytes, fewer than a bitmap header");
    }
    const std::int64_t at = strf.data;
    // The header may be longer than 40 bytes; the palette starts after the full size it claims.
    const std::int64_t headerSize = b.u32(at);
    if (headerSize < 40 || headerSize > strf.size) {
        damaged("the bitmap header claims " + str(headerSize) + " bytes in a format of " + str(strf.size));
    }
    Format f;
    f.width = b.i32(at + 4);
    f.height = b.i32(at + 8);
    const std::uint32_t bitCount = b.u16(at + 14);
    const std::uint32_t compression = b.u32(at + 16);
    // A count of 0 here stands for the full 256 colours that 8 bits can address.
    std::int64_t colours = b.u32(at + 32);
    if (bitCount != 8) {
        unsupported(str(bitCount) + " bits per pixel (only 8-bit palette frames are played)");
    }
    if (compression != 0) {
        unsupported("compressed frames (type " + str(compression) + "; only uncompressed frames are played)");
    }
    // Width must be positive, while height may be negative (rows stored top-down) but not zero;
    // either side is capped at kMaxSide.
    if (f.width <= 0 || f.height == 0 || f.width > kMaxSide || f.height > kMaxSide || f.height < -kMaxSide) {
        unsupported("a frame size of " + str(f.width) + " x " + str(f.height));
    }
    if (colours == 0) {
        colours = 256;
    }
    if (colours > 256) {
        damaged("the palette claims " + str(colours) + " colours, more than 8 bits can address");
    }
    // Each colour is a 4-byte RGBQUAD: with a 40-byte header, 16 colours need an strf of at least
    // 104 bytes.
    if (colours * 4 > strf.size - headerSize) {
        damaged("the palette of " + str(colours) + " colours is cut short");
    }
    for (std::int64_t i = 0; i < colours; ++i) {
        const std::int64_t q = at + headerSize + 4 * i; // RGBQUAD: blue, green, red, unused
        // qRgb makes every colour opaque; the animation control makes its background see-through
        // itself.
        f.palette.push_back(qRgb(b.u8(q + 2), b.u8(q + 1), b.u8(q)));
    }
    return f;
}

QImage readFrame(const Bytes& b, const Chunk& chunk, const Format& f, int number) {
    const std::int64_t height = f.height < 0 ? -f.height : f.height;
    // Stored rows are padded to a multiple of 4 bytes: a width of 30 gives a stride of 32.
    const std::int64_t stride = (f.width + 3) / 4 * 4;
    // For example, a 32 x 32 frame needs 1024 bytes; the sizes are capped, so the product cannot
    // overflow.
    if (chunk.size < stride * height) {
        damaged("frame " + str(number) + " is cut short (" + str(chunk.size) + " of " + str(stride * height) +
                " bytes)");
    }
    QImage image(int(f.width), int(height), QImage::Format_Indexed8);
    if (image.isNull()) {
        throw AviClipError("out of memory for a frame of " + str(f.width) + " x " + str(height));
    }
    image.setColorTable(QList<QRgb>(f.palette.begin(), f.palette.end()));
    for (std::int64_t y = 0; y < height; ++y) {
        // Bottom-up data puts the top row last: with 32 rows, output row 0 reads stored row 31.
        const std::int64_t stored = f.height > 0 ? height - 1 - y : y;
        const uchar* src = b.at(chunk.data + stored * stride);
        uchar* dst = image.scanLine(int(y));
        for (std::int64_t x = 0; x < f.width; ++x) {
            // The colour table holds only the palette's colours, so an index beyond them is
            // refused rather than drawn without a colour.
            if (src[x] >= f.palette.size()) {
                damaged("frame " + str(number) + " uses colour " + str(src[x]) + " of a palette of " +
                        str(std::int64_t(f.palette.size())));
            }
            dst[x] = src[x];
        }
    }
    return image;
}

} // namespace

AviClip AviClip::fromBytes(const QByteArray& data) {
    const Bytes b(data);
    if (b.size() < 12) {
        damaged("the file is cut short before the end of its RIFF header");
    }
    if (!b.isCode(0, "RIFF")) {
        damaged("it is not a RIFF file");
    }
    if (!b.isCode(8, "AVI ")) {
        unsupported("the RIFF form is '" + b.code(8) + "', not 'AVI '");
    }
    const std::int64_t riffSize = b.u32(4);
    // The RIFF size counts from byte 8 and includes the 4-byte form type, so the top-level chunks
    // span bytes 12 to 8 + riffSize.
    if (riffSize < 4 || riffSize > b.size() - 8) {
        damaged("the RIFF chunk claims " + str(riffSize) + " bytes, the file holds " + str(b.size() - 8));
    }
    const std::vector<Chunk> top = chunksIn(b, 12, 8 + riffSize, "the file");

    const Chunk* hdrl = findList(b, top, "hdrl");
    if (hdrl == nullptr) {
        damaged("the header list (hdrl) is missing");
    }
    const std::vector<Chunk> headers = listContents(b, *hdrl, "the header list");
    const Chunk* avih = find(headers, "avih");
    // The main header must hold at least 40 bytes; its first field, the microseconds per frame, is
    // the fallback frame duration.
    if (avih == nullptr || avih->size < 40) {
        damaged("the main header (avih) is missing or short");
    }

    // The first video stream, and its number, which names its frame chunks. Its chunks are kept by value:
    // the stream list they come from is read afresh for each stream.
    int stream = -1;
    Chunk strh;
    Chunk strf;
    // Only stream lists advance the count, so index is the stream's number among them.
    int index = 0;
    for (const Chunk& c : headers) {
        if (!c.isList(b, "strl")) {
            continue;
        }
        const std::vector<Chunk> parts = listContents(b, c, "a stream list");
        const Chunk* h = find(parts, "strh");
        // At least 36 bytes are required so that the type at offset 0 and the scale and rate at
        // offsets 20 and 24 can be read.
        if (h == nullptr || h->size < 36) {
            damaged("stream " + str(index) + " has no stream header (strh) or a short one");
        }
        if (b.isCode(h->data, "vids")) {
            const Chunk* f = find(parts, "strf");
            if (f == nullptr) {
                damaged("the video stream has no format (strf)");
            }
            stream = index;
            strh = *h;
            strf = *f;
            break;
        }
        ++index;
    }
    if (stream < 0) {
        unsupported("it has no video stream");
    }
    // Frame chunk ids carry the stream number as exactly two digits, so a number above 99 cannot
    // be written.
    if (stream > 99) {
        damaged("the video stream's number " + str(stream) + " has more than two digits");
    }
    const Format format = readFormat(b, strf);

    AviClip clip;
    clip.width = int(format.width);
    clip.height = int(format.height < 0 ? -format.height : format.height);
    clip.palette = format.palette;
    // The stream's rate / scale is the frame rate; the main header's period stands in when it is missing.
    const std::uint64_t scale = b.u32(strh.data + 20);
    const std::uint64_t rate = b.u32(strh.data + 24);
    // The duration is scale / rate seconds in microseconds: scale 1 and rate 15 give 66666 µs, and
    // scale 100 and rate 1000 give 100000 µs.
    std::uint64_t micros = (scale > 0 && rate > 0) ? scale * 1000000 / rate : b.u32(avih->data);
    if (micros == 0) {
        damaged("it has no frame rate");
    }
    // The duration is clamped to the largest int in microseconds.
    clip.frameDuration = std::chrono::microseconds(std::min<std::uint64_t>(micros, std::numeric_limits<int>::max()));

    const Chunk* movi = findList(b, top, "movi");
    if (movi == nullptr) {
        damaged("the movie list (movi) is missing");
    }
    // For example, stream 0 gives the ids "00db" and "00dc".
    const std::string digits = {char('0' + stream / 10), char('0' + stream % 10)};
    const std::string rawId = digits + "db";
    const std::string compressedId = digits + "dc";
    for (const Chunk& c : listContents(b, *movi, "the movie list")) {
        // Record lists are searched one level deep; frames are numbered from 1, in file order, for
        // messages.
        if (c.isList(b, "rec ")) {
            for (const Chunk& inner : listContents(b, c, "a record list")) {
                if (inner.id == rawId || inner.id == compressedId) {
                    clip.frames.push_back(readFrame(b, inner, format, int(clip.frames.size()) + 1));
                }
            }
        } else if (c.id == rawId || c.id == compressedId) {
            clip.frames.push_back(readFrame(b, c, format, int(clip.frames.size()) + 1));
        }
    }
    // A clip must yield at least one frame, since the control indexes frames.front() and takes the
    // frame index modulo the count.
    if (clip.frames.empty()) {
        damaged("it holds no frames");
    }
    return clip;
}

AviClip AviClip::fromResource(const QString& name) {
    initResources();
    const std::string prefix = "cannot play the clip \"" + name.toStdString() + "\": ";
    QFile file(QStringLiteral(":/avi/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AviClipError(prefix + "the program has no such resource");
    }
    try {
        return fromBytes(file.readAll());
    } catch (const AviClipError& e) {
        throw AviClipError(prefix + e.what());
    }
}

} // namespace preview
