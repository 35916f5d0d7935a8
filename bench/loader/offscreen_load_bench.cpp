// (c) the full load into the viewer's main window on the offscreen platform: every cell
// painted on the map surface, the table, the boxes and the histogram filled, and pending
// events (repaints included) processed as the viewer processes them during a load.
// Compare with (b) BM_FullLoad of bench_loader on the same maps.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>

#include "bench/loader/bench_maps.h"
#include "shell/main_window.h"

namespace mirelt {
namespace {

MainWindow& shown_window() {
    static MainWindow* window = [] {
        FormEnvironment env;
        env.screen_pixels = QSize(1024, 768);
        env.twips_per_pixel = 15;
        Drive d;  // the generated maps describe drive D:
        d.letter = 'D';
        d.file = "/dev/null";
        env.drives = std::vector<Drive>{d};
        auto* w = new MainWindow(std::move(env));
        w->set_close_handler([] {});
        w->show();
        QCoreApplication::processEvents();
        return w;
    }();
    return *window;
}

void BM_OffscreenWindowLoad(benchmark::State& state) {
    const std::string& path = bench_map_path(static_cast<std::int32_t>(state.range(0)));
    MainWindow& window = shown_window();
    bool failed = false;
    window.set_message_sink([&](const std::string&) { failed = true; });
    for (auto _ : state) {
        window.disp_map(path);
        QCoreApplication::processEvents();  // the last repaint of the map
        benchmark::DoNotOptimize(window.state().stats.cat_table[kTotalsRow][kTotal]);
    }
    // Every generated map loads whole: a failure would end the load early.
    state.counters["load_failed"] = failed ? 1 : 0;
    state.counters["clusters_counted"] = window.state().stats.cat_table[kTotalsRow][kTotal];
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(path));
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["peak_rss_kib"] = static_cast<double>(peak_rss_kib());
}

BENCHMARK(BM_OffscreenWindowLoad)
    ->Arg(4096)
    ->Arg(65000)
    ->Arg(520000)
    ->Arg(4000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirelt

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
