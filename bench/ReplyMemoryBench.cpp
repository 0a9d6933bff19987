// The memory a REST reply costs while it is read: the peak of a whole process that reads one page of the
// interesting list and ends, once with the simulator's usual reply and once with the same reply padded to
// 5 MB (an XML comment at its end, which the readers skip). The difference, in copies of the padding, says
// how many whole copies of a reply the transport and the readers hold at once.
#include "service/Flickr.h"
#include "support/PhotoService.h"

#include "BenchFigures.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr long kPadding = 5 << 20;
constexpr int kRuns = 5;

// Reads one page of the interesting list from the endpoint, as the program's list command does.
int readList(const std::string& endpoint) {
    try {
        TFlickr flickr(testsupport::PhotoService::kApiKey, "secret", endpoint, transport::Timeouts{});
        const auto list = flickr.InterestingnessGetList("", "", 21, 1);
        return list->Count() == 21 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

// The median peak (kB) of this program started again to read the list from the simulator; -1 on failure.
long medianPeak(const testsupport::PhotoService& service) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string endpoint = service.baseUrl();
    std::vector<long> peaks;
    for (int i = 0; i < kRuns; ++i) {
        const char* argv[] = {self.c_str(), "--read-list", endpoint.c_str(), nullptr};
        const long peak = benchfigures::peakOfProcess(argv);
        if (peak < 0) {
            return -1;
        }
        peaks.push_back(peak);
    }
    std::sort(peaks.begin(), peaks.end());
    return peaks[peaks.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--read-list") {
        return readList(argv[2]);
    }
    long plain = -1;
    long padded = -1;
    {
        testsupport::PhotoService service({"--photos", "30"});
        plain = medianPeak(service);
    }
    {
        testsupport::PhotoService service({"--photos", "30", "--rest-padding", std::to_string(kPadding)});
        padded = medianPeak(service);
    }
    if (!benchfigures::check("rest_reply_reads_completed", plain > 0 && padded > 0)) {
        return 1;
    }
    std::printf("(process peak reading the list: %.1f MB with the usual reply, %.1f MB with a 5 MB reply)\n",
                plain / 1024.0, padded / 1024.0);
    benchfigures::figure("rest_reply_5mb_peak_growth_in_copies", (padded - plain) * 1024.0 / kPadding, "copies",
                         "<=", 1.5);
    return 0;
}
