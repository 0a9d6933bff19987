// The wallpaper table at 1 000 and 100 000 rows. What works on one photo by its id (find, and the
// accessors the download threads use, each holding DBMutex) must cost the same at any size, and a find at
// random over a table beyond the caches no more than in a bare hash index; the next-wallpaper walk, saving
// and loading go through the rows and may grow with them, but no faster than the rows do.
#include "library/AppState.h"
#include "library/NextWallpaper.h"
#include "library/TableFile.h"
#include "library/WallpaperDataSet.h"
#include "library/WallpaperDb.h"
#include "platform/NamedMutex.h"
#include "support/FixedClock.h"

#include "BenchFigures.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <unordered_map>

namespace {

using library::WallpaperDataSet;
namespace field = library::field;

constexpr std::int64_t kSmall = 1000;
constexpr std::int64_t kLarge = 100000;
// Save and load also at four times the large table: both sizes far beyond the CPU's caches.
constexpr std::int64_t kHuge = 400000;

std::string idOf(std::int64_t i) {
    return std::to_string(50000000000LL + i * 7919);
}

// Imported rows, all 1600 x 1200 unless the shape says otherwise.
WallpaperDataSet makeTable(std::int64_t rows, int width = 1600, int height = 1200) {
    WallpaperDataSet t;
    QDateTime base =
        QDateTime::fromString(QStringLiteral("2020-01-01 00:00:00"), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    for (std::int64_t i = 0; i < rows; ++i) {
        auto row = t.append();
        t.setText(row, field::Id, idOf(i));
        t.setText(row, field::filename, idOf(i) + "_o.jpg");
        t.setInt(row, field::width, width);
        t.setInt(row, field::height, height);
        t.setDateTime(row, field::date_imported, base.addSecs(i));
    }
    return t;
}

// 4096 ids of rows picked at random over the whole table.
std::vector<std::string> randomIds(std::int64_t rows) {
    std::mt19937_64 random(42);
    std::uniform_int_distribution<std::int64_t> pick(0, rows - 1);
    std::vector<std::string> ids;
    for (int i = 0; i < 4096; ++i) {
        ids.push_back(idOf(pick(random)));
    }
    return ids;
}

// The ids of one page of the preview (21 photos) spread over the table: what the program looks up over and
// over while a page loads.
std::vector<std::string> pageIds(std::int64_t rows) {
    std::vector<std::string> ids;
    for (std::int64_t i = 0; i < 21; ++i) {
        ids.push_back(idOf(i * (rows / 21)));
    }
    return ids;
}

// Which ids a by-id benchmark asks for: Arg 1 of the benchmark.
enum Pattern { Page = 0, Random = 1 };

std::vector<std::string> idsFor(const benchmark::State& state) {
    return state.range(1) == Page ? pageIds(state.range(0)) : randomIds(state.range(0));
}

// The program's shared state with a table of the given size and mutexes of a name of our own.
class State {
public:
    explicit State(std::int64_t rows, int width = 1600, int height = 1200)
        : prefix_("MURALTO_BENCH_" + std::to_string(::getpid()) + "_"), state_(prefix_) {
        state_.table() = makeTable(rows, width, height);
        state_.openMutexes();
    }
    ~State() {
        state_.closeMutexes();
        for (const char* name : {"DBMutex", "FlickrMutex"}) {
            ::unlink(platform::NamedMutex::backingFile(prefix_ + name).c_str());
        }
    }
    library::AppState& get() { return state_; }

private:
    std::string prefix_;
    library::AppState state_;
};

// Find by id. With the page's ids the entries stay in the CPU's caches; with ids at random over a large
// table each lookup misses them a few times, which costs the same whatever the table's size beyond the
// caches (compare BM_ScanForId, which grows with the rows).
void BM_FindById(benchmark::State& state) {
    const WallpaperDataSet t = makeTable(state.range(0));
    const std::vector<std::string> ids = idsFor(state);
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.findById(ids[next++ % ids.size()]));
    }
}
BENCHMARK(BM_FindById)->ArgsProduct({{kSmall, kLarge}, {Page, Random}});

// The same lookups in a bare hash index of the same ids, the kind the table keeps on Id: what any hash index
// costs per lookup, with no table around it. With ids at random over 100 000 rows its entries are out of
// the CPU's caches too, so this is the limit the table's own lookup is held to at that size.
void BM_BareHashFind(benchmark::State& state) {
    std::unordered_map<std::string, WallpaperDataSet::RowId> index;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        index.emplace(idOf(i), static_cast<WallpaperDataSet::RowId>(i));
    }
    const std::vector<std::string> ids = idsFor(state);
    std::size_t next = 0;
    for (auto _ : state) {
        const auto it = index.find(ids[next++ % ids.size()]);
        benchmark::DoNotOptimize(it == index.end() ? std::optional<WallpaperDataSet::RowId>() : it->second);
    }
}
BENCHMARK(BM_BareHashFind)->ArgsProduct({{kSmall, kLarge}, {Random}});

// What a lookup would cost without the hash index: a walk comparing every row's Id.
void BM_ScanForId(benchmark::State& state) {
    const WallpaperDataSet t = makeTable(state.range(0));
    const std::string wanted = idOf(state.range(0) / 2);
    for (auto _ : state) {
        std::optional<WallpaperDataSet::RowId> found;
        t.forEachInOrder([&](WallpaperDataSet::RowId row) {
            if (!found && t.text(row, field::Id) == wanted) {
                found = row;
            }
        });
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ScanForId)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

// GetPhotoField as a download thread calls it: DBMutex, find by id, the field as text.
void BM_GetPhotoField(benchmark::State& state) {
    State s(state.range(0));
    const std::vector<std::string> ids = idsFor(state);
    std::string value;
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(library::GetPhotoField(s.get(), ids[next++ % ids.size()], "filename", value));
    }
}
BENCHMARK(BM_GetPhotoField)->ArgsProduct({{kSmall, kLarge}, {Page, Random}});

// SetPhotoField on a known id: DBMutex, find by id, convert and store.
void BM_SetPhotoField(benchmark::State& state) {
    State s(state.range(0));
    const std::vector<std::string> ids = idsFor(state);
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            library::SetPhotoField(s.get(), ids[next++ % ids.size()], "OwnerRealName", "Ann Berg"));
    }
}
BENCHMARK(BM_SetPhotoField)->ArgsProduct({{kSmall, kLarge}, {Page, Random}});

// The next-wallpaper choice when every photo fits: the first row in `dates` order wins and is stamped.
void BM_NextWallpaperWalk(benchmark::State& state) {
    State s(state.range(0));
    const testsupport::FixedClock clock(QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
    const auto screen = [] { return std::make_pair(1600, 1200); };
    for (auto _ : state) {
        benchmark::DoNotOptimize(library::ChooseNextWallpaper(s.get(), screen, clock));
    }
}
BENCHMARK(BM_NextWallpaperWalk)->Arg(kSmall)->Arg(kLarge);

// The same when no photo fits the screen: the walk goes through every row.
void BM_NextWallpaperWalkNoneFits(benchmark::State& state) {
    State s(state.range(0), 800, 1200);
    const testsupport::FixedClock clock(QDateTime(QDate(2026, 1, 1), QTime(12, 0)));
    const auto screen = [] { return std::make_pair(1920, 1080); };
    for (auto _ : state) {
        benchmark::DoNotOptimize(library::ChooseNextWallpaper(s.get(), screen, clock));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NextWallpaperWalkNoneFits)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMicrosecond);

std::string tablePath() {
    return "/tmp/muralto-bench-" + std::to_string(::getpid()) + ".wdb";
}

void BM_Save(benchmark::State& state) {
    const WallpaperDataSet t = makeTable(state.range(0));
    for (auto _ : state) {
        library::saveTableFile(t, tablePath());
    }
    std::remove(tablePath().c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Save)->Arg(kSmall)->Arg(kLarge)->Arg(kHuge)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
    library::saveTableFile(makeTable(state.range(0)), tablePath());
    for (auto _ : state) {
        auto loaded = std::make_unique<WallpaperDataSet>();
        library::loadTableFile(*loaded, tablePath());
        benchmark::DoNotOptimize(loaded->rowCount());
        // Freeing the table is the exit's work, not the load's.
        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
    }
    std::remove(tablePath().c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Load)->Arg(kSmall)->Arg(kLarge)->Arg(kHuge)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchfigures::KeepingReporter reporter;
    benchfigures::runAll(argc, argv, reporter);

    const std::string small = "/" + std::to_string(kSmall);
    const std::string large = "/" + std::to_string(kLarge);
    // "BM_X" or, for a benchmark with a second argument, "BM_X/<arg>": the run at each size.
    const auto at = [](const std::string& bm, const std::string& size) {
        const size_t slash = bm.find('/');
        return slash == std::string::npos ? bm + size : bm.substr(0, slash) + size + bm.substr(slash);
    };
    const auto ratio = [&](const std::string& bm) {
        return reporter.seconds(at(bm, large)) / reporter.seconds(at(bm, small));
    };
    const auto has = [&](const std::string& bm) { return reporter.has(at(bm, small)) && reporter.has(at(bm, large)); };

    // One photo by its id: the same cost at 100 times the rows for the page's ids, which are what the program
    // asks for. Ids at random over the whole table show what the CPU's caches add (see docs/PERFORMANCE.md):
    // shown without a target against 1 000 rows, and the lookup is held to a bare hash index of the same ids.
    for (const char* bm : {"BM_FindById", "BM_GetPhotoField", "BM_SetPhotoField"}) {
        const std::string page = bm + std::string("/0");
        const std::string random = bm + std::string("/1");
        if (has(page)) {
            benchfigures::figure(std::string("table_") + (bm + 3) + "_page_100k_vs_1k", ratio(page), "x", "<=", 2);
        }
        if (has(random)) {
            benchfigures::info(std::string("table_") + (bm + 3) + "_random_100k_vs_1k", ratio(random), "x");
        }
    }
    const std::string findRandom = at("BM_FindById/1", large);
    const std::string bareRandom = at("BM_BareHashFind/1", large);
    if (reporter.has(findRandom) && reporter.has(bareRandom)) {
        benchfigures::figure("table_FindById_random_100k_vs_bare_hash",
                             reporter.seconds(findRandom) / reporter.seconds(bareRandom), "x", "<=", 1.5);
    }
    // Through the rows: the cost of each row stays the same (linear in the rows). Shown without a target
    // from 100 000 to 400 000 rows, where the load's entries into the Id index miss the caches more often
    // (see docs/PERFORMANCE.md).
    const std::string huge = "/" + std::to_string(kHuge);
    for (const char* bm : {"BM_Save", "BM_Load"}) {
        if (has(bm)) {
            benchfigures::figure(std::string("table_") + (bm + 3) + "_per_row_100k_vs_1k", ratio(bm) * kSmall / kLarge,
                                 "x", "<=", 2);
        }
        if (reporter.has(bm + large) && reporter.has(bm + huge)) {
            benchfigures::info(std::string("table_") + (bm + 3) + "_per_row_400k_vs_100k",
                               reporter.seconds(bm + huge) / reporter.seconds(bm + large) * kLarge / kHuge, "x");
        }
    }
    // The walk has no target of its own: it goes through the rows in `dates` order until one fits, after
    // copying that order, so it grows with the rows; a row out of the CPU's caches costs more to read.
    for (const char* bm : {"BM_NextWallpaperWalk", "BM_NextWallpaperWalkNoneFits"}) {
        if (has(bm)) {
            benchfigures::info(std::string("table_") + (bm + 3) + "_per_row_100k_vs_1k", ratio(bm) * kSmall / kLarge,
                               "x");
        }
    }
    return 0;
}
