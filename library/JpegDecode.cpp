#include "library/JpegDecode.h"

#include "library/JpegErrorManager.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace library {
namespace {

// The same ceiling as the toolkit's own image reader (256 MB): a picture for the screen never needs more,
// and a few bytes of header must not make us allocate gigabytes.
constexpr std::uint64_t kMaxPictureBytes = 256ull * 1024 * 1024;

// What decode() needs and reports, as plain data: decode() calls setjmp, so it may own nothing that a
// longjmp would have to clean up. The pixels are malloc'ed there and owned by the caller afterwards.
struct Job {
    std::FILE* in;
    unsigned char* pixels;
    int width;
    int height;
    char error[JMSG_LENGTH_MAX + 64];
};

bool damaged(Job* job, const jpeg::ErrorManager& err) {
    return jpeg::reportWarning(err, job->error, sizeof job->error);
}

// Decodes job->in into freshly allocated job->pixels. Returns false with job->error filled on failure (the
// pixels, if any, are then still the caller's to free). Only plain locals here: errors arrive by longjmp.
bool decode(Job* job) {
    jpeg_decompress_struct cinfo;
    jpeg::ErrorManager err;
    cinfo.err = jpeg::attach(err);
    if (setjmp(err.jump)) {
        std::snprintf(job->error, sizeof job->error, "%s", err.message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, job->in);
    jpeg_read_header(&cinfo, TRUE);

    const bool cmyk = jpeg::setBestQuality(cinfo, JCS_RGB);
    jpeg_calc_output_dimensions(&cinfo);
    if (damaged(job, err)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }

    const std::uint64_t rowBytes = std::uint64_t(cinfo.output_width) * 3;
    const std::uint64_t size = rowBytes * cinfo.output_height;
    if (size > kMaxPictureBytes) {
        std::snprintf(job->error, sizeof job->error, "a picture of %u x %u pixels is too large to show",
                      cinfo.output_width, cinfo.output_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    job->pixels = static_cast<unsigned char*>(std::malloc(size == 0 ? 1 : size));
    if (job->pixels == nullptr) {
        std::snprintf(job->error, sizeof job->error, "no memory for a picture of %u x %u pixels", cinfo.output_width,
                      cinfo.output_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    job->width = static_cast<int>(cinfo.output_width);
    job->height = static_cast<int>(cinfo.output_height);
    // The CMYK row buffer belongs to libjpeg's image pool, so jpeg_destroy_decompress frees it on every path.
    JSAMPARRAY samples = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                           cinfo.output_width * 4, 1)
                              : nullptr;

    jpeg_start_decompress(&cinfo);
    while (!damaged(job, err) && cinfo.output_scanline < cinfo.output_height) {
        unsigned char* row = job->pixels + rowBytes * cinfo.output_scanline;
        JSAMPROW target = row;
        if (jpeg_read_scanlines(&cinfo, cmyk ? samples : &target, 1) != 1) {
            // A file source never suspends (end of data comes as a warning); should it stall, stop here.
            err.warnings += 1;
            std::snprintf(err.message, sizeof err.message, "no data for row %u", cinfo.output_scanline);
            continue;
        }
        if (cmyk) {
            jpeg::cmykToColour(samples[0], row, cinfo.output_width, cinfo.saw_Adobe_marker, false);
        }
    }
    if (err.warnings == 0) {
        jpeg_finish_decompress(&cinfo);
    }
    const bool bad = damaged(job, err);
    jpeg_destroy_decompress(&cinfo);
    return !bad;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

struct Freer {
    void operator()(unsigned char* p) const { std::free(p); }
};

} // namespace

RgbPicture DecodeJpegFile(const std::string& path) {
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error("Cannot load the picture " + path + ": " + why);
    };
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(path.c_str(), "rb"));
    if (!in) {
        fail(std::strerror(errno));
    }
    Job job{in.get(), nullptr, 0, 0, {}};
    const bool ok = decode(&job);
    std::unique_ptr<unsigned char, Freer> pixels(job.pixels);
    if (!ok) {
        fail(job.error);
    }
    RgbPicture picture;
    picture.width = job.width;
    picture.height = job.height;
    picture.pixels.assign(pixels.get(), pixels.get() + std::size_t(job.width) * job.height * 3);
    return picture;
}

} // namespace library
