// Converting a large photo to the wallpaper bitmap: the time against libjpeg's own `djpeg -bmp` on the same
// file in the same run, and how much memory the conversion adds at its peak. Rows are streamed to their
// place in the file, so a baseline JPEG needs far less than its bitmap, where djpeg holds the whole image.
// Progressive JPEGs are measured for comparison: libjpeg keeps their whole coefficient buffer in memory.
// A photo turned a quarter by its Exif orientation (a phone's portrait photo, stored landscape) is measured
// beside the unturned one: its rows become the bitmap's columns, so the whole picture is held and turned.
#include "library/JpegToBmp.h"
#include "support/JpegTestImages.h"

#include "BenchFigures.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// The photos, made once: 6000 x 4000 (24 megapixels) baseline and progressive, the baseline one again with
// Exif orientation 6 (turned 90 degrees clockwise: a 4000 x 6000 bitmap), and 10000 x 10000.
struct Photo {
    const char* name;
    int width;
    int height;
    bool progressive;
    int exifOrientation;
};
const Photo kPhotos[] = {
    {"24mp_baseline", 6000, 4000, false, 0},
    {"24mp_progressive", 6000, 4000, true, 0},
    {"100mp_baseline", 10000, 10000, false, 0},
    {"24mp_turned", 6000, 4000, false, 6},
};
constexpr int kTurned = 3;

class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "muralto-bench-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

Folder& folder() {
    static Folder f;
    return f;
}

// The JPEG of a photo, written on first use (streamed row by row, so making it costs no memory either).
std::string jpegOf(const Photo& photo) {
    const std::string path = folder().file(std::string(photo.name) + "_o.jpg");
    if (!std::filesystem::exists(path)) {
        testsupport::jpeg::JpegShape shape;
        shape.width = photo.width;
        shape.height = photo.height;
        shape.progressive = photo.progressive;
        shape.exifOrientation = photo.exifOrientation;
        testsupport::jpeg::writeJpeg(path, shape);
    }
    return path;
}

// `djpeg -bmp -outfile out in`.
long runDjpeg(const std::string& in, const std::string& out) {
    const char* argv[] = {"djpeg", "-bmp", "-outfile", out.c_str(), in.c_str(), nullptr};
    return benchfigures::peakOfProcess(argv);
}

// This program started again to convert one file and end (see main): the whole process, measured as
// djpeg's is.
long runOwnConversion(const std::string& in) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const char* argv[] = {self.c_str(), "--convert-only", in.c_str(), nullptr};
    return benchfigures::peakOfProcess(argv);
}

void BM_Convert(benchmark::State& state) {
    const Photo& photo = kPhotos[state.range(0)];
    const std::string jpeg = jpegOf(photo);
    for (auto _ : state) {
        library::ConvertJpegToBmp(jpeg);
    }
    state.SetLabel(photo.name);
    state.SetItemsProcessed(state.iterations() * photo.width * photo.height);
}
BENCHMARK(BM_Convert)
    ->Arg(0)
    ->Arg(kTurned)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_Djpeg(benchmark::State& state) {
    const Photo& photo = kPhotos[state.range(0)];
    const std::string jpeg = jpegOf(photo);
    for (auto _ : state) {
        if (runDjpeg(jpeg, folder().file("djpeg.bmp")) < 0) {
            state.SkipWithError("djpeg failed or is not installed");
            break;
        }
    }
    state.SetLabel(photo.name);
}
BENCHMARK(BM_Djpeg)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

// One conversion, and the memory it adds at its peak over the process's size before it.
void BM_ConvertPeakMemory(benchmark::State& state) {
    const Photo& photo = kPhotos[state.range(0)];
    const std::string jpeg = jpegOf(photo);
    const long before = benchfigures::statusKb("VmRSS");
    if (!benchfigures::resetPeakRss()) {
        state.SkipWithError("the peak resident size cannot be reset here");
        return;
    }
    for (auto _ : state) {
        library::ConvertJpegToBmp(jpeg);
    }
    const long peak = benchfigures::statusKb("VmHWM");
    state.SetLabel(photo.name);
    state.counters["bitmap_MB"] = static_cast<double>(std::filesystem::file_size(jpeg + ".bmp")) / (1 << 20);
    state.counters["peak_growth_MB"] = static_cast<double>(peak - before) / 1024;
    std::filesystem::remove(jpeg + ".bmp");
}
BENCHMARK(BM_ConvertPeakMemory)->DenseRange(0, kTurned)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peak of a whole process that converts the photo and ends, against djpeg's on the same photo.
void BM_ProcessPeakMemory(benchmark::State& state) {
    const Photo& photo = kPhotos[state.range(0)];
    const std::string jpeg = jpegOf(photo);
    long ours = 0;
    long djpeg = 0;
    for (auto _ : state) {
        ours = runOwnConversion(jpeg);
        djpeg = runDjpeg(jpeg, folder().file("djpeg.bmp"));
    }
    if (ours < 0 || djpeg < 0) {
        state.SkipWithError("a conversion failed");
        return;
    }
    state.SetLabel(photo.name);
    state.counters["process_peak_MB"] = static_cast<double>(ours) / 1024;
    state.counters["djpeg_peak_MB"] = static_cast<double>(djpeg) / 1024;
}
BENCHMARK(BM_ProcessPeakMemory)->Arg(0)->Arg(kTurned)->Unit(benchmark::kMillisecond)->Iterations(1);

bool sameFile(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    return fa && fb &&
           std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
}

std::string wholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether `turned` is the bitmap `stored` (djpeg's, which ignores the Exif orientation) turned 90 degrees
// clockwise, pixel for pixel: the stored picture's pixel (x, y) is the turned one's (h - 1 - y, x). Both
// are 24-bit, bottom-up, with rows that need no padding at these sizes.
bool isTurnedClockwise(const std::string& turned, const std::string& stored, long w, long h) {
    constexpr long kHeaders = 54;
    if (turned.size() != stored.size() || stored.size() != static_cast<size_t>(kHeaders + w * h * 3) ||
        turned.compare(0, 18, stored, 0, 18) != 0) {
        return false;
    }
    for (long y = 0; y < h; ++y) {
        const char* row = stored.data() + kHeaders + (h - 1 - y) * w * 3;
        for (long x = 0; x < w; ++x) {
            // Turned picture: h wide, w high; its row x is file row w - 1 - x.
            const char* pixel = turned.data() + kHeaders + ((w - 1 - x) * h + (h - 1 - y)) * 3;
            if (std::memcmp(pixel, row + x * 3, 3) != 0) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--convert-only") {
        library::ConvertJpegToBmp(argv[2]);
        return 0;
    }
    benchfigures::KeepingReporter reporter;
    benchfigures::runAll(argc, argv, reporter);

    using benchfigures::figure;
    if (reporter.has("BM_Convert/0:median") && reporter.has("BM_Djpeg/0:median")) {
        figure("jpeg_to_bmp_24mp_time_vs_djpeg",
               reporter.seconds("BM_Convert/0:median") / reporter.seconds("BM_Djpeg/0:median"), "x", "<=", 1.05);
        // The same pixels as libjpeg's own tool, byte for byte.
        const std::string jpeg = jpegOf(kPhotos[0]);
        library::ConvertJpegToBmp(jpeg);
        runDjpeg(jpeg, folder().file("djpeg.bmp"));
        benchfigures::check("jpeg_to_bmp_24mp_equals_djpeg", sameFile(jpeg + ".bmp", folder().file("djpeg.bmp")));
    }
    if (reporter.has("BM_Convert/0:median") && reporter.has("BM_Convert/3:median")) {
        figure("jpeg_to_bmp_24mp_turned_time_vs_unturned",
               reporter.seconds("BM_Convert/3:median") / reporter.seconds("BM_Convert/0:median"), "x", "<=", 1.25);
        const Photo& photo = kPhotos[kTurned];
        const std::string jpeg = jpegOf(photo);
        library::ConvertJpegToBmp(jpeg);
        runDjpeg(jpeg, folder().file("djpeg.bmp"));
        benchfigures::check("jpeg_to_bmp_24mp_turned_equals_djpeg_turned",
                            isTurnedClockwise(wholeFile(jpeg + ".bmp"), wholeFile(folder().file("djpeg.bmp")),
                                              photo.width, photo.height));
    }
    for (const int i : {0, 2}) {
        const std::string name = "BM_ConvertPeakMemory/" + std::to_string(i);
        if (reporter.has(name)) {
            figure(std::string("jpeg_to_bmp_") + kPhotos[i].name + "_peak_memory",
                   reporter.counter(name, "peak_growth_MB"), "MB", "<", 16);
        }
    }
    const std::string turnedPeak = "BM_ConvertPeakMemory/" + std::to_string(kTurned);
    if (reporter.has(turnedPeak)) {
        // A quarter turn holds the decoded picture (3 bytes a pixel) and a band of the bitmap's rows.
        const double pictureMb = 6000.0 * 4000 * 3 / (1 << 20);
        figure("jpeg_to_bmp_24mp_turned_peak_memory", reporter.counter(turnedPeak, "peak_growth_MB"), "MB", "<",
               pictureMb + 16);
    }
    if (reporter.has("BM_ProcessPeakMemory/0")) {
        // Everything the program's process holds, its libraries included, against the same for djpeg.
        figure("jpeg_to_bmp_24mp_process_peak_memory", reporter.counter("BM_ProcessPeakMemory/0", "process_peak_MB"),
               "MB", "<", 16);
        std::printf("(djpeg's process peak for the same photo: %.0f MB)\n",
                    reporter.counter("BM_ProcessPeakMemory/0", "djpeg_peak_MB"));
    }
    const std::string turnedProcess = "BM_ProcessPeakMemory/" + std::to_string(kTurned);
    if (reporter.has(turnedProcess)) {
        benchfigures::info("jpeg_to_bmp_24mp_turned_process_peak_memory",
                           reporter.counter(turnedProcess, "process_peak_MB"), "MB");
    }
    return 0;
}
