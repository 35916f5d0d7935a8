// Throughput of the scanner's output on its way to the console: a scanner that prints
// every cluster chain of a large drive must not be slowed down by the window.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "launch/child_process.h"
#include "launch/exec_wait.h"
#include "launch/scan_console.h"
#include "tests/launch/run_process.h"

namespace {

// Measures what the console window costs on top of reading a scanner's output. One benchmark
// appends ready-made lines to a console directly; the other two run the same perl flood, once into
// a byte counter and once through run_scanner with its window. The difference between the last two
// is the price of the window and its event loop.
std::string chain_lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "3:\\DIR\\SUBDIR\\FILE" + std::to_string(i) + ".DAT 12 13 14 15\n";
    return text;
}

void BM_ConsoleAppendAndFlush(benchmark::State& state) {
    const std::string text = chain_lines(int(state.range(0)));
    for (auto _ : state) {
        // A new console for each round keeps text left by an earlier one from changing the result;
        // its construction is therefore part of the measured time.
        mirelt::ScanConsole console("bench", nullptr);
        // Blocks of 64 KiB end wherever they fall, in the middle of a line too.
        for (std::size_t at = 0; at < text.size(); at += 65536)
            console.append(mirelt::OutputStream::out, std::string_view(text).substr(at, 65536));
        console.flush();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ConsoleAppendAndFlush)->Arg(10000)->Arg(500000)->Unit(benchmark::kMillisecond);

// The backslashes pass through two readers: four in this literal are two for perl, whose qq()
// prints one.
const std::vector<std::string> kFlood = {
    "/usr/bin/perl", "-e",
    "print qq(3:\\\\DIR\\\\SUBDIR\\\\FILE$_.DAT 12 13 14 15\\n) for 1..500000"};

// The same flood read without any window, as the lower bound.
void BM_FloodWithoutConsole(benchmark::State& state) {
    for (auto _ : state) {
        std::size_t bytes = 0;
        benchmark::DoNotOptimize(mirelt::test::run_process(
            kFlood, [&](mirelt::OutputStream, std::string_view b) { bytes += b.size(); }));
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_FloodWithoutConsole)->Unit(benchmark::kMillisecond);

void BM_FloodThroughExecWait(benchmark::State& state) {
    QWidget owner;
    owner.show();
    // The flood writes no map, so the map path stays empty.
    const mirelt::ScannerCommand flood{kFlood, "", mirelt::command_line(kFlood)};
    for (auto _ : state) benchmark::DoNotOptimize(mirelt::run_scanner(flood, &owner));
}
BENCHMARK(BM_FloodThroughExecWait)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    // A platform the user has set is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
