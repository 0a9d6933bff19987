// Converting a large photo to the wallpaper bitmap: time, and how much memory the conversion adds at its
// peak (rows are streamed to the file, so a baseline JPEG should need far less than the 72 MB bitmap).
// Progressive JPEGs are shown for comparison: libjpeg keeps their whole coefficient buffer in memory.
#include "library/JpegToBmp.h"

#include "tests/library/JpegToBmpTestImages.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// The process's peak resident size in kB (VmHWM).
long peakRssKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// Sets the peak back to the current size, so that the next reading shows the conversion's own peak.
bool resetPeakRss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

long currentRssKb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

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

void BM_ConvertLargeJpeg(benchmark::State& state) {
    const bool progressive = state.range(0) != 0;
    Folder folder;
    const std::string jpeg = folder.file("large_o.jpg");
    jpegtest::JpegSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.progressive = progressive;
    jpegtest::writeJpeg(jpeg, spec); // streamed row by row, so making it costs no memory either

    const long before = currentRssKb();
    const bool canReset = resetPeakRss();
    for (auto _ : state) {
        library::ConvertJpegToBmp(jpeg);
    }
    const long peak = peakRssKb();
    state.SetLabel(progressive ? "progressive" : "baseline");
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    state.counters["bitmap_MB"] = static_cast<double>(std::filesystem::file_size(jpeg + ".bmp")) / 1e6;
    state.counters["peak_rss_MB"] = static_cast<double>(peak) / 1e3;
    if (canReset && before > 0 && peak > 0) {
        state.counters["peak_growth_MB"] = static_cast<double>(peak - before) / 1e3; // over the size before
    }
}

BENCHMARK(BM_ConvertLargeJpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
