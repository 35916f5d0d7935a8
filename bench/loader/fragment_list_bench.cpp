// How long the list of fragmented files takes to fill once a map is loaded: the ranking,
// the records read back, and the view laid out, on the generated maps.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTreeView>

#include "bench/loader/bench_maps.h"
#include "mapdata/map_loader.h"
#include "shell/fragment_list_model.h"
#include "shell/fragment_list_window.h"
#include "tests/support/null_display.h"

namespace mirelt {
namespace {

void BM_FragmentListFill(benchmark::State& state) {
    AppState app;
    test::NullDisplay display(app);
    MapLoader loader(app, display, display, display);
    loader.disp_map(bench_map_path(static_cast<std::int32_t>(state.range(0))));
    if (display.failed()) state.SkipWithError("the map failed to load");
    FragmentListWindow list({}, {}, nullptr);
    list.resize(FragmentListWindow::default_size());
    list.show();
    for (auto _ : state) {
        list.fill(app.owners);
        QCoreApplication::processEvents();  // the view shows its first rows
        benchmark::DoNotOptimize(list.model().rowCount());
    }
    state.counters["rows"] = static_cast<double>(list.model().rowCount());
}

BENCHMARK(BM_FragmentListFill)->Arg(520000)->Arg(4000000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirelt
