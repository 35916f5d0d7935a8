// The viewer as `mirelt95 MAP` starts it, on the display and window manager the caller
// runs, with no drives of the machine's: once the map is loaded and the window has kept
// its size for a while, prints where the bottom controls lie in the scrolled client,
// one "key<TAB>values" line each, and an empty line. It reports again each time the room
// changes and the map is shown anew, until 20 seconds pass without a report.
//
// usage: window_fit_probe APP_DIR MAP

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "app/viewer_application.h"
#include "app/viewer_start.h"
#include "drives/device_source.h"
#include "shell/main_window.h"
#include "shell/program_look.h"

namespace {

void print_box(const char* name, QWidget* viewport, QWidget* box) {
    const QRect r(box->mapTo(viewport, QPoint(0, 0)), box->size());
    std::printf("%s\t%d %d %d %d\n", name, r.x(), r.y(), r.width(), r.height());
}

void report(mirelt::MainWindow& w) {
    QScrollArea* scroll = w.scroll_area();
    QWidget* viewport = scroll->viewport();
    std::printf("viewport\t%d %d\n", viewport->width(), viewport->height());
    std::printf("scrollbars\t%d %d\n", scroll->horizontalScrollBar()->isVisible() ? 1 : 0,
                scroll->verticalScrollBar()->isVisible() ? 1 : 0);
    for (const char* name : {"Picture2", "Text14", "Frame3", "Frame5"})
        print_box(name, viewport, w.findChild<QWidget*>(name));
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    mirelt::ViewerApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_fit_probe APP_DIR MAP\n");
        return 2;
    }
    mirelt::apply_program_look();
    mirelt::FormEnvironment env;
    env.app_dir = argv[1];
    env.drives = std::vector<mirelt::Drive>{};
    env.device_source = std::make_shared<mirelt::NoDevices>();
    mirelt::ViewerArguments args;
    args.map_file = argv[2];
    const auto window = mirelt::start_viewer(args, std::move(env));
    mirelt::MainWindow& w = *window;

    // Settled: the map shown whole, no load running and the client's size kept.
    constexpr int kSettledMs = 700;
    constexpr int kIdleMs = 20000;
    QSize reported;
    QSize seen;
    QElapsedTimer kept;
    QElapsedTimer idle;
    kept.start();
    idle.start();
    QTimer tick;  // wakes the loop below while no event comes
    tick.start(50);
    while (idle.elapsed() < kIdleMs) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const QSize now = w.scroll_area()->viewport()->size();
        if (now != seen) {
            seen = now;
            kept.restart();
        }
        if (w.loader().running() || w.shown_map().empty() || kept.elapsed() < kSettledMs ||
            now == reported)
            continue;
        report(w);
        reported = now;
        idle.restart();
    }
    return 0;
}
