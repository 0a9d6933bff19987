// Lookups by photo id must cost the same in a small and a large table; saving and loading scale with rows.
#include "library/TableFile.h"
#include "library/WallpaperDataSet.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using library::WallpaperDataSet;
namespace field = library::field;

std::string idOf(std::int64_t i) {
    return std::to_string(50000000000LL + i * 7919);
}

WallpaperDataSet makeTable(std::int64_t rows) {
    WallpaperDataSet t;
    QDateTime base =
        QDateTime::fromString(QStringLiteral("2020-01-01 00:00:00"), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    for (std::int64_t i = 0; i < rows; ++i) {
        auto row = t.append();
        t.setText(row, field::Id, idOf(i));
        t.setText(row, field::filename, idOf(i) + "_o.jpg");
        t.setInt(row, field::width, 1600);
        t.setInt(row, field::height, 1200);
        t.setDateTime(row, field::date_imported, base.addSecs(i));
    }
    return t;
}

// The program looks up the photos of the page on display, a few ids over and over: the cost must not
// depend on how many rows the table holds.
void BM_FindPageOfIds(benchmark::State& state) {
    const WallpaperDataSet t = makeTable(state.range(0));
    std::vector<std::string> ids;
    for (std::int64_t i = 0; i < 21; ++i) {
        ids.push_back(idOf(i * (state.range(0) / 21)));
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.findById(ids[next++ % ids.size()]));
    }
}
BENCHMARK(BM_FindPageOfIds)->Arg(1000)->Arg(100000);

// Any row at random: still one hash probe, but in a large table the entries are no longer in the CPU's
// caches, so the time grows by a few cache misses (not with the row count; compare BM_ScanForId).
void BM_FindAnyId(benchmark::State& state) {
    const WallpaperDataSet t = makeTable(state.range(0));
    std::mt19937_64 random(42);
    std::uniform_int_distribution<std::int64_t> pick(0, state.range(0) - 1);
    std::vector<std::string> ids;
    for (int i = 0; i < 4096; ++i) {
        ids.push_back(idOf(pick(random)));
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.findById(ids[next++ & 4095]));
    }
}
BENCHMARK(BM_FindAnyId)->Arg(1000)->Arg(100000);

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
BENCHMARK(BM_ScanForId)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_FindMissingId(benchmark::State& state) {
    const WallpaperDataSet t = makeTable(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.findById("not-there"));
    }
}
BENCHMARK(BM_FindMissingId)->Arg(1000)->Arg(100000);

void BM_SaveAndLoad(benchmark::State& state) {
    const WallpaperDataSet t = makeTable(state.range(0));
    const std::string path = "/tmp/muralto-bench-" + std::to_string(::getpid()) + ".wdb";
    for (auto _ : state) {
        library::saveTableFile(t, path);
        WallpaperDataSet loaded;
        library::loadTableFile(loaded, path);
        benchmark::DoNotOptimize(loaded.rowCount());
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveAndLoad)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
