// Converting a large photo to the wallpaper bitmap: the time against libjpeg's own `djpeg -bmp` on the same
// file in the same run, and how much memory the conversion adds at its peak. Rows are streamed to their
// place in the file, so a baseline JPEG needs far less than its bitmap, where djpeg holds the whole image.
// Progressive JPEGs are measured for comparison: libjpeg keeps their whole coefficient buffer in memory.
#include "library/JpegToBmp.h"
#include "support/JpegTestImages.h"

#include "BenchFigures.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The photos, made once: 6000 x 4000 (24 megapixels) baseline and progressive, and 10000 x 10000.
struct Photo {
    const char* name;
    int width;
    int height;
    bool progressive;
};
const Photo kPhotos[] = {
    {"24mp_baseline", 6000, 4000, false},
    {"24mp_progressive", 6000, 4000, true},
    {"100mp_baseline", 10000, 10000, false},
};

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
        testsupport::jpeg::writeJpeg(path, shape);
    }
    return path;
}

// Runs a program to its end; its peak resident size in kB, or -1 when it failed.
long runToEnd(const char* const* argv) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        return -1;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    return usage.ru_maxrss;
}

// `djpeg -bmp -outfile out in`.
long runDjpeg(const std::string& in, const std::string& out) {
    const char* argv[] = {"djpeg", "-bmp", "-outfile", out.c_str(), in.c_str(), nullptr};
    return runToEnd(argv);
}

// This program started again to convert one file and end (see main): the whole process, measured as
// djpeg's is.
long runOwnConversion(const std::string& in) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const char* argv[] = {self.c_str(), "--convert-only", in.c_str(), nullptr};
    return runToEnd(argv);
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
BENCHMARK(BM_Convert)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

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
BENCHMARK(BM_ConvertPeakMemory)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(1);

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
BENCHMARK(BM_ProcessPeakMemory)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

bool sameFile(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    return fa && fb &&
           std::equal(std::istreambuf_iterator<char>(fa), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(fb), std::istreambuf_iterator<char>());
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
    for (const int i : {0, 2}) {
        const std::string name = "BM_ConvertPeakMemory/" + std::to_string(i);
        if (reporter.has(name)) {
            figure(std::string("jpeg_to_bmp_") + kPhotos[i].name + "_peak_memory",
                   reporter.counter(name, "peak_growth_MB"), "MB", "<", 16);
        }
    }
    if (reporter.has("BM_ProcessPeakMemory/0")) {
        // Everything the program's process holds, its libraries included, against the same for djpeg.
        figure("jpeg_to_bmp_24mp_process_peak_memory", reporter.counter("BM_ProcessPeakMemory/0", "process_peak_MB"),
               "MB", "<", 16);
        std::printf("(djpeg's process peak for the same photo: %.0f MB)\n",
                    reporter.counter("BM_ProcessPeakMemory/0", "djpeg_peak_MB"));
    }
    return 0;
}
