#include "shell/main_window.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "drives/drive_catalog.h"
#include "drives/drive_list.h"
#include "drives/image_drives.h"
#include "drives/startup_drive.h"
#include "mapdata/app_texts.h"
#include "mapdata/load_failure.h"
#include "platform/program_dir.h"
#include "platform/user_folder.h"
#include "shell/about_box.h"
#include "shell/box_fit.h"
#include "shell/fragment_list_window.h"
#include "shell/map_pointer.h"
#include "shell/menu_commands.h"
#include "shell/user_dialogs.h"
#include "shell/window_menus.h"

namespace mirelt {

namespace {

// The window is laid out for the part of the screen it gets: the screen less its panels.
QSize work_area(const FormEnvironment& env) {
    if (!env.screen_pixels.isEmpty()) return env.screen_pixels;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(1024, 768);
}

double twips_per_pixel(const FormEnvironment& env) {
    return env.twips_per_pixel > 0 ? env.twips_per_pixel : screen_twips_per_pixel();
}

WindowLayout screen_layout(const FormEnvironment& env, double tpp) {
    const QSize px = work_area(env);
    return layout_for_screen(static_cast<int>(std::lround(px.width() * tpp)),
                             static_cast<int>(std::lround(px.height() * tpp)));
}

std::string program_dir(const FormEnvironment& env) {
    return env.app_dir ? app_dir_from(*env.app_dir) : mirelt::program_dir();
}

DriveCatalog* make_catalog(FormEnvironment& env, const std::string& app_dir, QObject* parent) {
    if (env.drives) return new DriveCatalog(std::move(*env.drives), parent);
    DriveSources sources =
        env.drive_sources ? std::move(*env.drive_sources) : default_drive_sources(app_dir);
    std::shared_ptr<DeviceSource> devices =
        env.device_source ? std::move(env.device_source) : make_device_source();
    return new DriveCatalog(std::move(sources), std::move(devices),
                            std::move(env.drive_table_builder), parent);
}

// The client area scrolls when the window is smaller than its layout.
QWidget* make_client(QMainWindow* window) {
    auto* scroll = new QScrollArea(window);
    scroll->setObjectName("Form1Scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* client = new QWidget;
    client->setObjectName("Form1Client");
    QPalette p = client->palette();
    p.setColor(QPalette::Window, QColor(kTeal.r, kTeal.g, kTeal.b));
    client->setPalette(p);
    client->setAutoFillBackground(true);
    scroll->setPalette(p);
    scroll->setWidget(client);
    window->setCentralWidget(scroll);
    return client;
}

}  // namespace

MainWindow::MainWindow(FormEnvironment env, QWidget* parent)
    : QMainWindow(parent),
      tpp_(mirelt::twips_per_pixel(env)),
      layout_(screen_layout(env, tpp_)),
      client_(make_client(this)),
      widgets_(build_form_widgets(client_, tpp_)),
      controls_(widgets_, layout_.screen_height),
      painter_(state_, controls_),
      stats_(state_, controls_, [this] { beep(); }),
      loader_(state_, *this, stats_, painter_) {
    setObjectName("Form1");
    setWindowTitle(QString::fromUtf8(kDesignCaption));
    setWindowIcon(program_icon());
    menuBar()->setObjectName("MenuBar");
    menuBar()->setNativeMenuBar(false);

    // Startup, in its order: size, layout, app_dir, drive, table scale, clear_figures.
    resize(twips_to_pixels(layout_.window_width, tpp_),
           twips_to_pixels(layout_.window_height, tpp_));
    place_controls();
    move(twips_to_pixels(layout_.window_left, tpp_), twips_to_pixels(layout_.window_top, tpp_));

    state_.texts.app_dir = program_dir(env);
    state_.texts.data_dir = writable_folder(state_.texts.app_dir);
    catalog_ = make_catalog(env, state_.texts.app_dir, this);
    fill_drive_list();
    widgets_.drive2->setCurrentIndex(-1);
    widgets_.drive2->setFocus(Qt::OtherFocusReason);  // the first control in the Tab order
    setAcceptDrops(true);
    connect(widgets_.drive2, &QComboBox::currentIndexChanged, this, &MainWindow::drive_changed);
    connect(widgets_.drive2, &DriveList::about_to_open, this, &MainWindow::refresh_drives_later);
    connect(catalog_, &DriveCatalog::changed, this, &MainWindow::refresh_drives_later);
    connect(catalog_, &DriveCatalog::refreshed, this, &MainWindow::show_drives);
    select_startup_drive();

    stats_.set_table_scale();
    stats_.clear_figures();
    // The menu bar starts with "BMP保存(&S)" hidden and "False(&F)" checked.
    menus_ = std::make_unique<WindowMenus>(*this);
    map_pointer_ = new MapPointer(
        picture(1), state_, [this](const std::string& record) { stats_.show_entry_text(record); },
        client_);
    fragment_action_ = new QAction(QString::fromUtf8("断片化ファイル一覧(&F)"), this);
    fragment_action_->setObjectName("fragmentList");
    fragment_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    fragment_action_->setShortcutVisibleInContextMenu(true);
    fragment_action_->setEnabled(false);
    addAction(fragment_action_);  // the key works without a menu entry of the menu bar
    connect(fragment_action_, &QAction::triggered, this, &MainWindow::open_fragment_list);
    map_pointer_->add_menu_action(fragment_action_);
}

void MainWindow::clear_figures() {
    stats_.clear_figures();
    // The outline is drawn over Picture1, not into it: clearing the picture leaves it.
    if (map_pointer_) map_pointer_->clear_selection();
    shown_map_.clear();
}

void MainWindow::disp_map(const std::string& fnname) {
    if (loader_.running()) {
        loader_.disp_map(fnname);  // refused: the running load goes on
        return;
    }
    fragment_action_->setEnabled(false);
    if (fragment_list_) fragment_list_->clear();
    shown_map_.clear();
    loader_.disp_map(fnname);
    // The message box names only the file; the reason goes to whoever started the viewer.
    if (const auto& failure = loader_.failure())
        std::cerr << "mirelt95: " << fnname << ": " << failure->text() << std::endl;
    else
        shown_map_ = fnname;
    const bool loaded = state_.owners.entry_count() > 0;
    fragment_action_->setEnabled(loaded);
    if (fragment_list_ && loaded) fragment_list_->fill(state_.owners);
    // The room changed while the map was drawn for the room before.
    if (fit_after_load_) {
        fit_after_load_ = false;
        fit_layout_soon();
    }
}

void MainWindow::open_fragment_list() {
    if (!fragment_action_->isEnabled()) return;
    if (!fragment_list_) {
        FragmentListWindow::Hooks hooks;
        hooks.select = [this](std::size_t entry) { map_pointer_->select_entry(entry); };
        hooks.activate = [this](const std::string& record) { stats_.show_entry_text(record); };
        const std::string drives_file = added_drives_file();
        const std::string settings =
            drives_file.empty()
                ? std::string()
                : (std::filesystem::path(drives_file).parent_path() / "viewer.conf").string();
        fragment_list_ = new FragmentListWindow(std::move(hooks), settings, this);
        fragment_list_->fill(state_.owners);
    }
    fragment_list_->bring_up();
}

const std::vector<Drive>& MainWindow::drives() const {
    return catalog_->drives();
}

MainWindow::~MainWindow() {
    if (busy_) QApplication::restoreOverrideCursor();
}

void MainWindow::place_controls() {
    apply_layout(widgets_, layout_, tpp_);
    const QRect used = client_->childrenRect();
    client_->setMinimumSize(used.right() + 1, used.bottom() + 1);
}

QScrollArea* MainWindow::scroll_area() const {
    return qobject_cast<QScrollArea*>(centralWidget());
}

void MainWindow::fit_layout_to_client() {
    const QSize room = scroll_area()->maximumViewportSize();
    if (room.isEmpty()) return;
    const int width = static_cast<int>(std::lround(room.width() * tpp_));
    const int height = static_cast<int>(std::lround(room.height() * tpp_));
    const WindowLayout fitted = layout_for_client(width, height, layout_.screen_height);
    if (fitted.window_width == layout_.window_width &&
        fitted.window_height == layout_.window_height) {
        return;
    }
    if (loader_.running()) {
        // The surfaces are being drawn for the layout the load found.
        fit_after_load_ = true;
        return;
    }
    layout_ = fitted;
    place_controls();
    stats_.set_table_scale();
    if (shown_map_.empty()) {
        stats_.clear_figures();
        return;
    }
    // Every surface is drawn for the old sizes: the map is drawn again from its file.
    const std::string map = shown_map_;
    menus_->commands().load_map(map);
}

void MainWindow::fit_layout_soon() {
    if (fit_queued_) return;
    fit_queued_ = true;
    QTimer::singleShot(0, this, [this] {
        fit_queued_ = false;
        fit_layout_to_client();
    });
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Maximised, the layout takes the room the window manager really gave, its title
    // bar and the menu bar taken off, whenever that changes: a title bar added after
    // the window was first shown, a panel that came or went, another screen size.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) fit_layout_soon();
}

void MainWindow::select_startup_drive() {
    if (auto index = startup_drive_index(drives(), state_.texts.app_dir)) {
        widgets_.drive2->setCurrentIndex(static_cast<int>(*index));
    }
}

void MainWindow::fill_drive_list() {
    const QSignalBlocker quiet(widgets_.drive2);
    widgets_.drive2->clear();
    for (const Drive& d : drives()) {
        widgets_.drive2->addItem(QString::fromStdString(drive_list_text(d)));
    }
    fit_drive_list(widgets_.drive2);
}

std::string MainWindow::selected_drive() const {
    const int index = widgets_.drive2->currentIndex();
    return index >= 0 ? drive_from_list_text(widgets_.drive2->itemText(index).toStdString()) : "";
}

void MainWindow::refresh_drives() {
    // A map-only entry goes with the next reading unless it is the selected drive.
    catalog_->refresh(selected_drive());
    show_drives();
}

void MainWindow::refresh_drives_later() {
    catalog_->refresh_later([this] { return selected_drive(); });
}

void MainWindow::show_drives() {
    // The list still shows the table before the reading.
    const std::string selected = selected_drive();
    fill_drive_list();
    const Drive* kept = selected.empty() ? nullptr : catalog_->find(selected);
    const QSignalBlocker quiet(widgets_.drive2);
    if (kept) {
        const int index = static_cast<int>(kept - drives().data());
        widgets_.drive2->setCurrentIndex(index);
        // A table that came while the list is open: its highlight follows the drive.
        if (QAbstractItemView* view = widgets_.drive2->view(); view->isVisible())
            view->setCurrentIndex(widgets_.drive2->model()->index(index, 0));
        return;
    }
    widgets_.drive2->setCurrentIndex(-1);
    if (!selected.empty()) {
        // The selected drive has gone: a scan must not start on it.
        state_.texts.cur_drive.clear();
        set_caption(kDesignCaption);
    }
}

void MainWindow::add_image(const std::string& path) {
    const Result<ImageAddition> added = catalog_->add_image(path);
    if (!added) {
        message_box(added.error().message);
        return;
    }
    if (!added->known) refresh_drives();
    // Read back, the image may have another letter than the one it was given.
    const Drive* drive = drive_of_file(drives(), added->file);
    if (!drive) {
        message_box("ファイル " + path + " をドライブに加えられません。\n" +
                    "ドライブの一覧に現れません。");
        return;
    }
    widgets_.drive2->setCurrentIndex(static_cast<int>(drive - drives().data()));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!urls.isEmpty() &&
        std::all_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); }))
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    std::vector<std::string> files;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdString());
    }
    if (files.empty()) return;
    event->acceptProposedAction();
    for (const std::string& file : files) {
        if (is_map_file_name(file)) {
            // As クラスタ表示 loads a chosen file.
            clear_figures();
            menus_->disp_map(file);
        } else {
            add_image(file);
        }
    }
}

void MainWindow::drive_changed(int index) {
    if (index < 0) return;
    state_.texts.cur_drive = drive_from_list_text(widgets_.drive2->itemText(index).toStdString());
    set_caption(kDriveCaptionPrefix + state_.texts.cur_drive);
}

void MainWindow::select_drive(const std::string& drive) {
    const Drive* found = catalog_->find(drive);
    if (!found) {
        // A map of a drive that is not here (unplugged, from another machine) still
        // loads: its drive is listed as a map only.
        if (!is_drive_designator(drive)) throw LoadError("no drive \"" + drive + "\"");
        found = &catalog_->add_map_only(drive[0]);
        fill_drive_list();
        const QSignalBlocker quiet(widgets_.drive2);
        widgets_.drive2->setCurrentIndex(-1);  // the new entry's selection is a change
    }
    widgets_.drive2->setCurrentIndex(static_cast<int>(found - drives().data()));
}

void MainWindow::set_caption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

void MainWindow::set_busy_pointer(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void MainWindow::beep() {
    QApplication::beep();
}

void MainWindow::message_box(const std::string& text) {
    if (message_sink_) {
        message_sink_(text);
        return;
    }
    QtUserDialogs(this).message_box(text);
}

void MainWindow::process_events() {
    QCoreApplication::processEvents();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (close_handler_) {
        close_handler_();
        return;
    }
    quit_program();  // at once, as the quit command, even in the middle of a load
}

}  // namespace mirelt
