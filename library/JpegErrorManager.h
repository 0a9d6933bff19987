#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <jerror.h>

namespace library::jpeg {

// libjpeg reports fatal errors through error_exit, which must not return: it jumps back to the function that
// called setjmp on `jump`. Warnings that mean lost picture data (corrupt or missing data that libjpeg papers
// over with gray) are counted, and the first one kept, because a damaged photo must not pass for a good one.
// The other warnings (stray bytes between segments, an unknown JFIF revision, a bad ICC profile) leave every
// pixel as it should be and pass.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int warnings;
    bool inHeaders; // true until jpeg_read_header has returned
};

inline void errorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// True for the warnings after which the picture is not what its file meant: data that ended early, corrupt
// entropy-coded data, a lost restart marker, scans that contradict each other. Stray bytes count among
// these once a scan has begun: they are entropy-coded data that the scan did not use up.
inline bool losesPictureData(int messageCode, bool inHeaders) {
    switch (messageCode) {
    case JWRN_EXTRANEOUS_DATA:
        return !inHeaders;
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
        return true;
    default:
        return false;
    }
}

inline void emitMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level >= 0 || !losesPictureData(cinfo->err->msg_code, err->inHeaders)) {
        return; // trace messages and harmless warnings
    }
    if (err->warnings++ == 0) {
        (*cinfo->err->format_message)(cinfo, err->message);
    }
}

// Fills err with libjpeg's defaults and the two hooks above; returns what cinfo.err takes.
inline jpeg_error_mgr* attach(ErrorManager& err) {
    jpeg_error_mgr* pub = jpeg_std_error(&err.pub);
    err.pub.error_exit = errorExit;
    err.pub.emit_message = emitMessage;
    err.warnings = 0;
    err.inHeaders = true;
    err.message[0] = '\0';
    return pub;
}

// Best-quality decoding at full size: accurate integer DCT, smooth upsampling, block smoothing. CMYK and YCCK
// pictures come out as CMYK (the caller converts them with cmykToColour), everything else in colourSpace,
// gray widened to it by libjpeg. Call after jpeg_read_header; true for a CMYK picture.
inline bool setBestQuality(jpeg_decompress_struct& cinfo, J_COLOR_SPACE colourSpace) {
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.do_block_smoothing = TRUE;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : colourSpace;
    return cmyk;
}

// One row of CMYK samples to 3-byte pixels, RGB or (bgr) BGR. Photoshop writes CMYK inverted (0 = full ink)
// and marks its files with an Adobe marker; without that marker the samples are taken as plain ink amounts.
inline void cmykToColour(const JSAMPLE* cmyk, JSAMPLE* out, JDIMENSION width, bool inverted, bool bgr) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, out += 3) {
        unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        const auto r = static_cast<JSAMPLE>((c * k + 127) / 255);
        const auto g = static_cast<JSAMPLE>((m * k + 127) / 255);
        const auto b = static_cast<JSAMPLE>((y * k + 127) / 255);
        out[0] = bgr ? b : r;
        out[1] = g;
        out[2] = bgr ? r : b;
    }
}

// When libjpeg has warned (damaged data it papered over), writes "damaged JPEG data: " and the first warning
// into error and returns true.
inline bool reportWarning(const ErrorManager& err, char* error, std::size_t size) {
    if (err.warnings == 0) {
        return false;
    }
    std::snprintf(error, size, "damaged JPEG data: %s", err.message);
    return true;
}

} // namespace library::jpeg
