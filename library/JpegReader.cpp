#include "library/JpegReader.h"

#include "library/JpegErrorManager.h"

#include <cstdio>

namespace library::jpeg {
namespace {

constexpr int kExifMarker = JPEG_APP0 + 1;

} // namespace

// Only plain locals here: libjpeg's errors arrive by longjmp, which skips destructors. The sink's functions
// return before any libjpeg call can jump.
bool decodeRows(std::FILE* in, J_COLOR_SPACE colourSpace, RowSink& sink, char* error) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = attach(err);
    if (setjmp(err.jump)) {
        std::snprintf(error, kErrorSize, "%s", err.message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, in);
    jpeg_save_markers(&cinfo, kExifMarker, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    err.inHeaders = false;

    const bool cmyk = setBestQuality(cinfo, colourSpace);
    const bool bgr = colourSpace == JCS_EXT_BGR;
    jpeg_calc_output_dimensions(&cinfo);
    if (reportWarning(err, error, kErrorSize) || !sink.begin(cinfo, error)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // The CMYK row buffer belongs to libjpeg's image pool, so jpeg_destroy_decompress frees it on every path.
    JSAMPARRAY samples = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                           cinfo.output_width * 4, 1)
                              : nullptr;

    jpeg_start_decompress(&cinfo); // a progressive file is read here
    bool ok = true;
    while (ok && !reportWarning(err, error, kErrorSize) && cinfo.output_scanline < cinfo.output_height) {
        const JDIMENSION y = cinfo.output_scanline;
        JSAMPROW target = sink.rowBuffer(y);
        if (jpeg_read_scanlines(&cinfo, cmyk ? samples : &target, 1) != 1) {
            // A file source never suspends (end of data comes as a warning); should it stall, stop here.
            err.warnings += 1;
            std::snprintf(err.message, sizeof err.message, "no data for row %u", y);
            continue;
        }
        if (cmyk) {
            cmykToColour(samples[0], target, cinfo.output_width, cinfo.saw_Adobe_marker, bgr);
        }
        ok = sink.rowDone(y, error);
    }
    if (ok && err.warnings == 0) {
        jpeg_finish_decompress(&cinfo);
    }
    ok = ok && !reportWarning(err, error, kErrorSize);
    jpeg_destroy_decompress(&cinfo);
    return ok && sink.end(error);
}

bool readShownSize(std::FILE* in, std::uint32_t& width, std::uint32_t& height, char* error) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = attach(err);
    if (setjmp(err.jump)) {
        std::snprintf(error, kErrorSize, "%s", err.message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, in);
    jpeg_save_markers(&cinfo, kExifMarker, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    setBestQuality(cinfo, JCS_RGB);
    jpeg_calc_output_dimensions(&cinfo);
    const bool swap = SwapsSides(exifOrientation(cinfo));
    width = swap ? cinfo.output_height : cinfo.output_width;
    height = swap ? cinfo.output_width : cinfo.output_height;
    jpeg_destroy_decompress(&cinfo);
    return true;
}

Orientation exifOrientation(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker == kExifMarker) {
            return ExifOrientation(m->data, m->data_length);
        }
    }
    return Orientation::Normal;
}

} // namespace library::jpeg
