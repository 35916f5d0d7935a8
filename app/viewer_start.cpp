#include "app/viewer_start.h"

#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "shell/window_menus.h"

namespace mirelt {

namespace {

// Runs `then` once the window is on the screen. A window manager frames and maximises a
// window before it maps it, so by then the window has the size it keeps; a map loaded
// earlier would be drawn for a client area that the title bar then shortens. A window
// that is not shown within a few seconds (started minimised) gets it then.
class FirstExpose : public QObject {
  public:
    static constexpr int kLongestWaitMs = 3000;

    FirstExpose(QWindow* window, std::function<void()> then)
        : QObject(window), window_(window), then_(std::move(then)) {
        window->installEventFilter(this);
        QTimer::singleShot(kLongestWaitMs, this, &FirstExpose::run);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Expose && window_->isExposed()) run();
        return false;
    }

  private:
    void run() {
        if (!then_) return;
        window_->removeEventFilter(this);
        QTimer::singleShot(0, window_, std::move(then_));
        then_ = nullptr;
        deleteLater();
    }

    QWindow* window_;
    std::function<void()> then_;
};

}  // namespace

std::unique_ptr<MainWindow> start_viewer(const ViewerArguments& args, FormEnvironment env) {
    auto window = std::make_unique<MainWindow>(std::move(env));
    window->showMaximized();
    MainWindow* w = window.get();
    if (!args.map_file.empty()) {
        const std::string file = args.map_file;
        std::function<void()> load = [w, file] { w->menus().commands().load_map(file); };
        // The map is drawn for the layout of the room the window has once it shows.
        if (QWindow* handle = w->windowHandle(); handle && !handle->isExposed())
            new FirstExpose(handle, std::move(load));
        else
            QTimer::singleShot(0, w, std::move(load));
    }
    if (!args.image_file.empty()) {
        const std::string file = args.image_file;
        QTimer::singleShot(0, w, [w, file] { w->add_image(file); });
    }
    return window;
}

}  // namespace mirelt
