// (a) the minimal loader (bench/loader/minimal_loader.h), the floor; (b) the full loader on
// a display that does nothing; the same maps, so b / a is what the loader costs over the
// least a load must do. Reading the fields alone through the loader's reader is measured
// beside them. Linked into bench_offscreen_load too, so (c) is measured in the same run as
// (a) and (b).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "bench/loader/bench_maps.h"
#include "bench/loader/minimal_loader.h"
#include "mapdata/field_reader.h"
#include "mapdata/map_file.h"
#include "mapdata/map_loader.h"
#include "mapdata/map_statistics.h"
#include "tests/support/null_display.h"

namespace mirelt {
namespace {

void set_counters(benchmark::State& state, const std::string& path) {
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["file_kib"] = static_cast<double>(bytes) / 1024.0;
    state.counters["peak_rss_mib"] = static_cast<double>(peak_rss_kib()) / 1024.0;
}

void BM_ReadFields(benchmark::State& state) {
    const std::string& path = bench_map_path(static_cast<std::int32_t>(state.range(0)));
    std::string field;
    std::int64_t fields = 0;
    for (auto _ : state) {
        const std::unique_ptr<std::istream> in = open_map_stream(path);  // as the loader opens it
        FieldReader reader(*in);
        while (!reader.at_end()) {
            reader.read_field(field);
            benchmark::DoNotOptimize(field.data());
            ++fields;
        }
    }
    state.counters["fields"] = static_cast<double>(fields / state.iterations());
    set_counters(state, path);
}

void BM_MinimalLoad(benchmark::State& state) {
    const std::string& path = bench_map_path(static_cast<std::int32_t>(state.range(0)));
    MinimalLoad load;
    for (auto _ : state) {
        if (!minimal_load(path, load)) state.SkipWithError("the map cannot be read");
        benchmark::DoNotOptimize(load.colours);
    }
    state.counters["clusters_counted"] = static_cast<double>(load.owners.size());
    set_counters(state, path);
}

void BM_FullLoad(benchmark::State& state) {
    const std::string& path = bench_map_path(static_cast<std::int32_t>(state.range(0)));
    AppState app;
    test::NullDisplay display(app);
    MapLoader loader(app, display, display, display);
    for (auto _ : state) {
        loader.disp_map(path);
        benchmark::DoNotOptimize(app.stats.cat_table[kTotalsRow][kTotal]);
    }
    if (display.failed()) state.SkipWithError("the map failed to load");
    state.counters["clusters_counted"] = app.stats.cat_table[kTotalsRow][kTotal];
    // The owner index: what it holds, and its runs, so the memory per run shows.
    const OwnerIndex& owners = app.owners;
    const OwnerIndex::MemoryUse use = owners.memory_use();
    state.counters["index_mib"] = static_cast<double>(owners.memory_bytes()) / 1048576.0;
    state.counters["entries"] = static_cast<double>(owners.entry_count());
    state.counters["runs"] = static_cast<double>(owners.run_count());
    const auto per = [](std::size_t bytes, std::size_t n) {
        return n == 0 ? 0.0 : static_cast<double>(bytes) / static_cast<double>(n);
    };
    state.counters["bytes_per_run"] = per(use.runs, owners.run_count());
    state.counters["bytes_per_entry"] = per(use.entries + use.records, owners.entry_count());
    set_counters(state, path);
}

BENCHMARK(BM_MinimalLoad)
    ->Arg(4096)
    ->Arg(65000)
    ->Arg(520000)
    ->Arg(4000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinimalLoad)->Arg(64000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFields)
    ->Arg(4096)
    ->Arg(65000)
    ->Arg(520000)
    ->Arg(4000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFields)->Arg(64000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullLoad)
    ->Arg(4096)
    ->Arg(65000)
    ->Arg(520000)
    ->Arg(4000000)
    ->Unit(benchmark::kMillisecond);
// A 256 GiB drive's map (about 850 MB): one load is many seconds, so one at a time.
BENCHMARK(BM_FullLoad)->Arg(64000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirelt
