#include "library/JpegToBmp.h"

#include "library/JpegErrorManager.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <system_error>

namespace library {
namespace {

constexpr unsigned kFileHeaderSize = 14;
constexpr unsigned kInfoHeaderSize = 40;
constexpr unsigned kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
// What libjpeg may allocate for one conversion. A baseline file needs a few rows at a time; a progressive
// one is decoded from a buffer of all its coefficients, which a few hundred bytes of header can make
// gigabytes large.
constexpr std::uint64_t kMaxDecoderMemory = 512ull << 20;

using jpeg::ErrorManager;

// Everything decode() needs and reports, as plain data: decode() calls setjmp, so it may own nothing that
// a longjmp would have to clean up.
struct Job {
    std::FILE* in;
    std::FILE* out;
    char error[JMSG_LENGTH_MAX + 128];
};

void put16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void put32(unsigned char* p, std::uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// The two headers of a 24-bit bitmap, filled as djpeg fills them: no image size (allowed for BI_RGB), the
// density only when the JPEG gives it in dots per centimetre.
void fillHeaders(unsigned char* h, const jpeg_decompress_struct& cinfo, std::uint32_t fileSize) {
    std::memset(h, 0, kHeadersSize);
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, fileSize);
    put32(h + 10, kHeadersSize);
    unsigned char* info = h + kFileHeaderSize;
    put32(info, kInfoHeaderSize);
    put32(info + 4, cinfo.output_width);
    put32(info + 8, cinfo.output_height); // positive: rows are stored bottom-up
    put16(info + 12, 1);                  // planes
    put16(info + 14, 24);                 // bits per pixel
    if (cinfo.density_unit == 2) {
        put32(info + 24, static_cast<std::uint32_t>(cinfo.X_density) * 100);
        put32(info + 28, static_cast<std::uint32_t>(cinfo.Y_density) * 100);
    }
}

// The size of libjpeg's whole-image coefficient buffer: 64 coefficients of 2 bytes per 8x8 block of each
// component, the block rows rounded up to the component's sampling factor as libjpeg allocates them.
std::uint64_t coefficientBufferBytes(const jpeg_decompress_struct& cinfo) {
    std::uint64_t bytes = 0;
    for (int i = 0; i < cinfo.num_components; ++i) {
        const jpeg_component_info& c = cinfo.comp_info[i];
        const std::uint64_t factor = c.v_samp_factor > 0 ? static_cast<std::uint64_t>(c.v_samp_factor) : 1;
        const std::uint64_t rows = (c.height_in_blocks + factor - 1) / factor * factor;
        bytes += std::uint64_t{c.width_in_blocks} * rows * DCTSIZE2 * sizeof(JCOEF);
    }
    return bytes;
}

bool failWithWarning(Job* job, const ErrorManager& err) {
    return jpeg::reportWarning(err, job->error, sizeof job->error);
}

// Decodes job->in into job->out, each row written straight to its bottom-up place. Returns false with
// job->error filled on failure. Only plain locals here: libjpeg's errors arrive by longjmp.
bool decode(Job* job) {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    cinfo.err = jpeg::attach(err);
    if (setjmp(err.jump)) {
        std::snprintf(job->error, sizeof job->error, "%s", err.message);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, job->in);
    jpeg_read_header(&cinfo, TRUE);

    const bool cmyk = jpeg::setBestQuality(cinfo, JCS_EXT_BGR); // a bitmap stores its pixels as BGR
    jpeg_calc_output_dimensions(&cinfo);

    const std::uint64_t width = cinfo.output_width;
    const std::uint64_t height = cinfo.output_height;
    const std::uint64_t rowBytes = (width * 3 + 3) & ~std::uint64_t(3); // rows are padded to 4 bytes
    const std::uint64_t fileSize = kHeadersSize + rowBytes * height;
    if (width == 0 || height == 0 || fileSize > 0xFFFFFFFFu) {
        std::snprintf(job->error, sizeof job->error, "a picture of %llu x %llu pixels is too large for a bitmap",
                      static_cast<unsigned long long>(width), static_cast<unsigned long long>(height));
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (failWithWarning(job, err)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (jpeg_has_multiple_scans(&cinfo) && coefficientBufferBytes(cinfo) > kMaxDecoderMemory) {
        std::snprintf(job->error, sizeof job->error,
                      "a picture of %llu x %llu pixels in several scans needs %llu MB to decode, more than %llu MB",
                      static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
                      static_cast<unsigned long long>(coefficientBufferBytes(cinfo) >> 20),
                      static_cast<unsigned long long>(kMaxDecoderMemory >> 20));
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // libjpeg keeps to the limit as well: what does not fit ends in its "backing store" error.
    cinfo.mem->max_memory_to_use = static_cast<long>(kMaxDecoderMemory);

    unsigned char headers[kHeadersSize];
    fillHeaders(headers, cinfo, static_cast<std::uint32_t>(fileSize));
    // The row buffers belong to libjpeg's image pool, so jpeg_destroy_decompress frees them on every path.
    JSAMPARRAY bgr = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                static_cast<JDIMENSION>(rowBytes), 1);
    std::memset(bgr[0], 0, rowBytes);
    JSAMPARRAY samples = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                           cinfo.output_width * 4, 1)
                              : bgr;
    bool ok = std::fwrite(headers, 1, kHeadersSize, job->out) == kHeadersSize;

    jpeg_start_decompress(&cinfo); // a progressive file is read here
    while (ok && !failWithWarning(job, err) && cinfo.output_scanline < cinfo.output_height) {
        const std::uint64_t row = cinfo.output_scanline;
        if (jpeg_read_scanlines(&cinfo, samples, 1) != 1) {
            // A file source never suspends (end of data comes as a warning); should it stall, stop here.
            err.warnings += 1;
            std::snprintf(err.message, sizeof err.message, "no data for row %u", cinfo.output_scanline);
            continue;
        }
        if (cmyk) {
            jpeg::cmykToColour(samples[0], bgr[0], cinfo.output_width, cinfo.saw_Adobe_marker, true);
        }
        // The top row of the picture is the last row of the file.
        const auto offset = static_cast<long>(kHeadersSize + (height - 1 - row) * rowBytes);
        ok = std::fseek(job->out, offset, SEEK_SET) == 0 && std::fwrite(bgr[0], 1, rowBytes, job->out) == rowBytes;
    }
    if (!ok) {
        std::snprintf(job->error, sizeof job->error, "cannot write the bitmap: %s", std::strerror(errno));
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (err.warnings == 0) {
        jpeg_finish_decompress(&cinfo);
    }
    const bool damaged = failWithWarning(job, err);
    jpeg_destroy_decompress(&cinfo);
    return !damaged;
}

std::string temporaryNameBeside(const std::string& target) {
    std::random_device random;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
    return target + suffix;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

} // namespace

void ConvertJpegToBmpFile(const std::string& jpegPath, const std::string& bmpPath) {
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error("cannot convert " + jpegPath + " to a bitmap: " + why);
    };
    File in(std::fopen(jpegPath.c_str(), "rb"));
    if (!in) {
        fail(std::strerror(errno));
    }
    // Written under a temporary name and renamed, so neither a failure nor a crash leaves half a bitmap
    // under the real name, and an old bitmap stays as it was until the new one is complete.
    const std::string temporary = temporaryNameBeside(bmpPath);
    File out(std::fopen(temporary.c_str(), "wbx"));
    if (!out) {
        fail("cannot create " + temporary + ": " + std::strerror(errno));
    }
    Job job{in.get(), out.get(), {}};
    bool ok = decode(&job);
    std::string why = job.error;
    if (ok && std::fclose(out.release()) != 0) {
        ok = false;
        why = std::string("cannot write the bitmap: ") + std::strerror(errno);
    }
    out.reset();
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temporary, bmpPath, ec);
        if (ec) {
            ok = false;
            why = "cannot rename the bitmap into place: " + ec.message();
        }
    }
    if (!ok) {
        std::filesystem::remove(temporary, ec);
        fail(why);
    }
}

void ConvertJpegToBmp(const std::string& path) {
    ConvertJpegToBmpFile(path, path + ".bmp");
}

} // namespace library
