#include "shell/window_menus.h"

#include <QMenuBar>

#include "drives/drive_catalog.h"
#include "launch/scan_dialog.h"
#include "launch/scan_messages.h"
#include "shell/main_window.h"

namespace mirelt {

WindowMenus::WindowMenus(MainWindow& window)
    : window_(window), menu_(*window.menuBar()), dialogs_(&window) {
    MenuTargets targets;
    targets.clear_figures = [this] { window_.clear_figures(); };
    targets.disp_map = [this](const std::string& f) { disp_map(f); };
    targets.open_scan_dialog = [this] { open_scan_dialog(); };
    targets.picture1 = [this]() -> Surface& { return window_.picture(1).surface(); };
    targets.picture1_image = [this]() -> QImage {
        return window_.picture(1).surface().logical_image();
    };
    commands_ = std::make_unique<MenuCommandHandler>(window.state(), menu_, dialogs_,
                                                     std::move(targets), &window);
    menu_.connect_commands(*commands_);
    // The scan dialog stays open beside the window; its "実行" must not start a scan
    // whose map the running load would then refuse.
    menu_.set_load_listener([this](bool running) {
        if (scan_dialog_) scan_dialog_->set_load_running(running);
    });
}

WindowMenus::~WindowMenus() = default;

ScanDialog* WindowMenus::scan_dialog() const {
    return scan_dialog_;
}

void WindowMenus::disp_map(const std::string& fnname) {
    RunningLoad running(menu_);
    window_.disp_map(fnname);
}

void WindowMenus::open_scan_dialog() {
    if (!scan_dialog_) {
        ScanHooks hooks;
        hooks.clear_figures = [this] { window_.clear_figures(); };
        hooks.disp_map = [this](const std::string& f) { disp_map(f); };
        hooks.shown_map = [this] { return window_.shown_map(); };
        hooks.message_box = [this](const std::string& text) { window_.message_box(text); };
        hooks.drive = [this](const std::string& d) { return window_.catalog().find(d); };
        hooks.open_drive = [this](const Drive& drive, const std::function<void()>& asking) {
            return window_.catalog().open_for_scan(drive, asking);
        };
        scan_dialog_ = new ScanDialog(window_.state(), std::move(hooks), &window_);
        scan_dialog_->set_load_running(menu_.load_running());
    }
    window_.refresh_drives();  // a drive plugged in since shows, one taken out is gone
    // A drive only a loaded map names has nothing to scan; the map stays on the screen.
    const std::string& cur = window_.state().texts.cur_drive;
    if (const Drive* drive = find_drive(window_.drives(), cur);
        drive && drive->origin == DriveOrigin::map_only) {
        window_.message_box(drive_not_connected_message(cur));
        return;
    }
    scan_dialog_->open();
}

}  // namespace mirelt
