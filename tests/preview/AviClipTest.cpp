/*
 * Tests AviClip, which reads a RIFF AVI file of uncompressed 8-bit indexed frames. It yields
 * width, height, frame duration, palette and a list of Format_Indexed8 images. Test clips come
 * from the loadingclip generator and are patched in place at offsets found by searching for chunk
 * codes, so each case changes one header field or chunk. The committed resource must equal what
 * the generator draws, and every damaged or unsupported file must throw AviClipError with a
 * message saying why. A randomised run checks that cut or scrambled files either read consistently
 * or throw.
 */
#include "preview/AviClip.h"

#include "LoadingClip.h"
#include "preview/Resources.h"

#include <QFile>

#include <functional>
#include <gtest/gtest.h>
#include <random>

using preview::AviClip;
using preview::AviClipError;

namespace {

// Copies the generator's byte vector into a QByteArray of the same length for the reader.
QByteArray toBytes(const loadingclip::Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// Reads the committed clip through the Qt resource system, after initResources has registered the
// resources. A failed open records a failure but still returns what readAll gives.
QByteArray resourceClip() {
    preview::initResources();
    QFile file(QStringLiteral(":/avi/LoadingAVI"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Writes the value little-endian, lowest byte first, so 0x11223344 becomes 44 33 22 11. at + 3
// must lie inside the array.
void putU32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = char(value >> (8 * i));
    }
}

// The same for 16 bits: only the low two bytes of the value are stored.
void putU16(QByteArray& bytes, qsizetype at, quint32 value) {
    bytes[at] = char(value);
    bytes[at + 1] = char(value >> 8);
}

// Where the data of the first chunk with that code begins.
qsizetype dataOf(const QByteArray& bytes, const char* code) {
    // indexOf takes the first occurrence of the four letters anywhere in the file. Adding 8 steps
    // over the code and its 32-bit size to the chunk's data.
    qsizetype at = bytes.indexOf(code);
    EXPECT_GE(at, 0) << code;
    return at + 8;
}

// What every clip that reads without an error must satisfy, however odd its file.
void expectConsistent(const AviClip& clip) {
    // An ASSERT here returns only from this helper, so a caller in a loop must check
    // HasFatalFailure to stop.
    ASSERT_FALSE(clip.frames.empty());
    ASSERT_GT(clip.frameDuration.count(), 0);
    ASSERT_LE(clip.palette.size(), 256u);
    for (const QImage& frame : clip.frames) {
        ASSERT_EQ(frame.format(), QImage::Format_Indexed8);
        ASSERT_EQ(frame.size(), QSize(clip.width, clip.height));
        // Each frame carries the whole palette as its colour table, and every pixel index must be
        // below the palette size.
        ASSERT_EQ(std::size_t(frame.colorCount()), clip.palette.size());
        for (int y = 0; y < frame.height(); ++y) {
            const uchar* row = frame.constScanLine(y);
            for (int x = 0; x < frame.width(); ++x) {
                ASSERT_LT(std::size_t(row[x]), clip.palette.size());
            }
        }
    }
}

// A 3 x 2 clip: rows need padding, and top and bottom differ.
const std::vector<loadingclip::Rgb> kPalette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
// Each frame lists its six indices row by row, top row first. Frame 0 has 0 1 2 on top and 3 0 1
// below.
const std::vector<loadingclip::IndexedFrame> kFrames = {{0, 1, 2, 3, 0, 1}, {3, 3, 3, 2, 1, 0}};

void expectSmallClip(const AviClip& clip) {
    EXPECT_EQ(clip.width, 3);
    EXPECT_EQ(clip.height, 2);
    EXPECT_EQ(clip.frameDuration, std::chrono::microseconds(40000));
    EXPECT_EQ(clip.palette,
              (std::vector<QRgb>{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)}));
    ASSERT_EQ(clip.frames.size(), kFrames.size());
    for (std::size_t f = 0; f < kFrames.size(); ++f) {
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                // Pixel (x, y) is entry y * 3 + x. For example, (2, 1) is entry 5, which is 1 in
                // frame 0.
                EXPECT_EQ(clip.frames[f].pixelIndex(x, y), kFrames[f][std::size_t(y * 3 + x)])
                    << "frame " << f << " at " << x << "," << y;
            }
        }
    }
    // This also checks the colour table: index 2 at (2, 0) must read back as palette entry 2.
    EXPECT_EQ(clip.frames[0].pixel(2, 0), qRgb(0, 0, 255));
}

} // namespace

TEST(LoadingClip, HasTheFormatThePreviewWindowPlays) {
    const AviClip clip = AviClip::fromResource(QStringLiteral("LoadingAVI"));
    EXPECT_EQ(clip.width, 32);
    EXPECT_EQ(clip.height, 32);
    EXPECT_EQ(clip.frameDuration, std::chrono::microseconds(50000));
    EXPECT_EQ(clip.palette.size(), 256u);
    ASSERT_EQ(clip.frames.size(), 31u);
    expectConsistent(clip);
    for (std::size_t f = 0; f < clip.frames.size(); ++f) {
        SCOPED_TRACE(f);
        // The corners are background, and the spinner moves from frame to frame.
        EXPECT_EQ(clip.frames[f].pixelIndex(0, 0), 0);
        EXPECT_EQ(clip.frames[f].pixelIndex(31, 31), 0);
        // The modulo compares the last frame with the first, so no two neighbours in the loop are
        // alike.
        EXPECT_NE(clip.frames[f], clip.frames[(f + 1) % clip.frames.size()]);
    }
}

TEST(LoadingClip, CommittedResourceIsWhatTheGeneratorDraws) {
    // The comparison is byte for byte. The streamed text is the command that regenerates the
    // resource when the two differ.
    EXPECT_TRUE(resourceClip() == toBytes(loadingclip::makeLoadingClip()))
        << "run make-loading-clip resources/LoadingAVI.avi resources/muralto.ico";
}

TEST(AviClip, ReadsFramesPaletteAndRate) {
    expectSmallClip(AviClip::fromBytes(toBytes(loadingclip::writeAvi(3, 2, 40000, kPalette, kFrames))));
}

TEST(AviClip, ReadsTopDownFrames) {
    // The same picture stored top row first, which a negative height announces.
    std::vector<loadingclip::IndexedFrame> flipped;
    for (const auto& f : kFrames) {
        // This swaps the two rows of each frame. With the height made negative below, the reader
        // must rebuild the same picture as in the bottom-up case.
        flipped.push_back({f[3], f[4], f[5], f[0], f[1], f[2]});
    }
    QByteArray bytes = toBytes(loadingclip::writeAvi(3, 2, 40000, kPalette, flipped));
    // The format's height sits 8 bytes into its data, after the header size and the width at 4. A
    // value of -2 marks the rows as stored top down.
    putU32(bytes, dataOf(bytes, "strf") + 8, quint32(-2));
    expectSmallClip(AviClip::fromBytes(bytes));
}

TEST(AviClip, FrameDurationComesFromTheStreamRateElseTheMainHeader) {
    struct Case {
        quint32 scale, rate, mainPeriod;
        long long micros;
    };
    // Scale 1 over rate 20 gives 1/20 s, which is 50000 µs. 1/10 gives 100000 µs even though the
    // main header says 50000. A zero scale or zero rate falls back to the main header's period,
    // 70000 or 80000.
    const Case cases[] = {{1, 20, 0, 50000}, {1, 10, 50000, 100000}, {0, 20, 70000, 70000}, {3, 0, 80000, 80000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + "/" + std::to_string(c.rate));
        QByteArray bytes = toBytes(loadingclip::makeLoadingClip());
        // The stream header keeps the scale at offset 20 and the rate at 24. The main header's
        // first field is the microseconds per frame.
        putU32(bytes, dataOf(bytes, "strh") + 20, c.scale);
        putU32(bytes, dataOf(bytes, "strh") + 24, c.rate);
        putU32(bytes, dataOf(bytes, "avih"), c.mainPeriod);
        EXPECT_EQ(AviClip::fromBytes(bytes).frameDuration.count(), c.micros);
    }
}

TEST(AviClip, DamagedOrUnsupportedClipsAreErrorsThatSayWhy) {
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> damage;
        const char* message;
    };
    // Each case damages one part of a good clip and gives text that must appear somewhere in the
    // error message. Several cases patch format fields at the strf offsets 4 (width), 8 (height),
    // 14 (bits per pixel), 16 (compression) and 32 (colours used).
    const Case cases[] = {
        {"empty", [](QByteArray& b) { b.clear(); }, "damaged: the file is cut short before the end of its RIFF header"},
        {"not RIFF", [](QByteArray& b) { b.replace(0, 4, "RIFX"); }, "damaged: it is not a RIFF file"},
        {"other form", [](QByteArray& b) { b.replace(8, 4, "WAVE"); }, "not supported: the RIFF form is 'WAVE'"},
        {"cut short", [](QByteArray& b) { b.chop(100); }, "damaged: the RIFF chunk claims 33736 bytes"},
        {"no header list", [](QByteArray& b) { b.replace(b.indexOf("hdrl"), 4, "hdrX"); },
         "header list (hdrl) is missing"},
        {"no main header", [](QByteArray& b) { b.replace(b.indexOf("avih"), 4, "aviX"); },
         "main header (avih) is missing"},
        {"no movie list", [](QByteArray& b) { b.replace(b.indexOf("movi"), 4, "movX"); },
         "movie list (movi) is missing"},
        {"chunk past its list", [](QByteArray& b) { putU32(b, b.indexOf("avih") + 4, 0x7FFFFFFF); },
         "chunk 'avih' in the header list claims 2147483647 bytes"},
        {"audio only", [](QByteArray& b) { b.replace(b.indexOf("vids"), 4, "auds"); },
         "not supported: it has no video stream"},
        {"no format", [](QByteArray& b) { b.replace(b.indexOf("strf"), 4, "strX"); }, "the video stream has no format"},
        {"24 bits", [](QByteArray& b) { putU16(b, dataOf(b, "strf") + 14, 24); }, "not supported: 24 bits per pixel"},
        {"RLE", [](QByteArray& b) { putU32(b, dataOf(b, "strf") + 16, 1); },
         "not supported: compressed frames (type 1"},
        {"no width", [](QByteArray& b) { putU32(b, dataOf(b, "strf") + 4, 0); }, "a frame size of 0 x 32"},
        {"huge", [](QByteArray& b) { putU32(b, dataOf(b, "strf") + 8, 100000); }, "a frame size of 32 x 100000"},
        {"too many colours", [](QByteArray& b) { putU32(b, dataOf(b, "strf") + 32, 300); }, "claims 300 colours"},
        {"colour past the palette", [](QByteArray& b) { putU32(b, dataOf(b, "strf") + 32, 4); }, "frame 1 uses colour"},
        {"frame too small", [](QByteArray& b) { putU32(b, dataOf(b, "strf") + 4, 64); },
         "frame 1 is cut short (1024 of 2048 bytes)"},
        {"no rate",
         [](QByteArray& b) {
             // Both sources of a rate are zeroed, since either one alone still gives a duration.
             putU32(b, dataOf(b, "strh") + 20, 0);
             putU32(b, dataOf(b, "avih"), 0);
         },
         "it has no frame rate"},
        {"no frames", [](QByteArray& b) { b.replace("00db", "01wb"); }, "damaged: it holds no frames"},
    };
    const QByteArray good = toBytes(loadingclip::makeLoadingClip());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so damages never add up.
        QByteArray bytes = good;
        c.damage(bytes);
        try {
            AviClip::fromBytes(bytes);
            ADD_FAILURE() << "no error";
        } catch (const AviClipError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(AviClip, MissingResourceIsAnErrorNamingIt) {
    try {
        AviClip::fromResource(QStringLiteral("NoSuchClip"));
        ADD_FAILURE() << "no error";
    } catch (const AviClipError& e) {
        // Here the whole message is fixed, with the resource name in quotes.
        EXPECT_EQ(std::string(e.what()), "cannot play the clip \"NoSuchClip\": the program has no such resource");
    }
}

// Many cut and scrambled copies of the clip: each either reads as a consistent clip or is an AviClipError.
TEST(AviClipRobustness, CutAndScrambledCopiesNeverCrash) {
    const QByteArray good = toBytes(loadingclip::makeLoadingClip());
    const qsizetype headerEnd = good.indexOf("movi") + 16; // past the first frame chunk's header
    // A fixed seed makes every run try the same copies, so any failure repeats.
    std::mt19937 random(20240613);
    int errors = 0;
    int readable = 0;
    // Only AviClipError is caught. Any other exception leaves the lambda and fails the test.
    auto attempt = [&](const QByteArray& bytes) {
        try {
            expectConsistent(AviClip::fromBytes(bytes));
            ++readable;
        } catch (const AviClipError&) {
            ++errors;
        }
    };

    // Every cut-off copy is refused: its RIFF size no longer fits.
    for (qsizetype length = 0; length < good.size(); ++length) {
        // Every prefix, from 0 bytes up to one byte short, must throw.
        EXPECT_THROW(AviClip::fromBytes(good.left(length)), AviClipError) << length;
    }
    // Cut-off copies whose RIFF size is mended to fit reach the inner chunks.
    for (int i = 0; i < 600; ++i) {
        QByteArray bytes = good.left(std::uniform_int_distribution<qsizetype>(12, good.size() - 1)(random));
        // This sets the RIFF size at offset 4 to the length after the 8-byte RIFF header, so the
        // cut is found in inner chunks instead.
        putU32(bytes, 4, quint32(bytes.size() - 8));
        attempt(bytes);
    }
    // Random bytes changed, half the time in the headers, where each change matters.
    for (int i = 0; i < 4000; ++i) {
        QByteArray bytes = good;
        // Even attempts change only bytes before headerEnd, while odd ones may hit any byte,
        // mostly frame data.
        const qsizetype limit = i % 2 == 0 ? headerEnd : bytes.size();
        const int changes = std::uniform_int_distribution<int>(1, 8)(random);
        for (int c = 0; c < changes; ++c) {
            bytes[std::uniform_int_distribution<qsizetype>(0, limit - 1)(random)] =
                char(std::uniform_int_distribution<int>(0, 255)(random));
        }
        attempt(bytes);
        // A fatal failure in expectConsistent only returns from it, so the test stops here instead
        // of reporting the same failure thousands of times.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
    // Both outcomes occur, so the copies reach past the first check.
    EXPECT_GT(errors, 1000);
    EXPECT_GT(readable, 100);
}
