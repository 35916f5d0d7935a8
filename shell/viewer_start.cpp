/*
 * Shows the window first, then queues the loading of a named file as a zero-delay timer call.
 */
#include "shell/viewer_start.h"

#include <QTimer>

#include "shell/window_menus.h"

namespace mirelt {

std::unique_ptr<MainWindow> start_viewer(const ViewerArguments& args, FormEnvironment env) {
    auto window = std::make_unique<MainWindow>(std::move(env));
    window->showMaximized();
    if (!args.map_file.empty()) {
        const std::string file = args.map_file;
        MainWindow* w = window.get();
        // The name is copied because `args` may be gone when the timer fires; with the window as
        // context, destroying it drops the call.
        QTimer::singleShot(0, w, [w, file] { w->menus().commands().load_map(file); });
    }
    if (!args.image_file.empty()) {
        const std::string file = args.image_file;
        MainWindow* w = window.get();
        QTimer::singleShot(0, w, [w, file] { w->add_image(file); });
    }
    return window;
}

}  // namespace mirelt
