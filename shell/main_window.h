#pragma once

// Form1: the main window. At construction it runs the startup: sizes itself to the
// screen, lays out its controls for the screen's width and height class, derives
// app_dir, selects the program's own drive, fixes the category table's scale and clears
// every display. It is the loader's host and owns the loader, the statistics panel and the
// map painter.

#include <QMainWindow>
class QScrollArea;
#include <QSize>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "display/map_painter.h"
#include "display/window_layout.h"
#include "mapdata/load_display.h"
#include "mapdata/map_loader.h"
#include "mapdata/state.h"
#include "platform/drive_table.h"
#include "shell/form_widgets.h"
#include "shell/form_window_controls.h"
#include "stats/stats_panel.h"

namespace mirelt {

class DeviceSource;
class DriveCatalog;
class FragmentListWindow;
class MapPointer;
class WindowMenus;

// Where the window runs; each unset field is taken from the real environment.
struct FormEnvironment {
    QSize screen_pixels;                        // work area; empty: the primary screen's
    double twips_per_pixel = 0;                 // 0: from the screen's logical DPI
    std::optional<std::string> app_dir;         // the program's directory
    std::optional<std::vector<Drive>> drives;   // a fixed drive table, never read again
    std::optional<DriveSources> drive_sources;  // where the drive table is read from
    // Where listed devices come from; null: make_device_source() (UDisks2 in the program).
    std::shared_ptr<DeviceSource> device_source;
    DriveTableBuilder drive_table_builder;  // null: build_drive_table
};

class MainWindow : public QMainWindow, public LoadHost {
    Q_OBJECT
  public:
    explicit MainWindow(FormEnvironment env = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    AppState& state() { return state_; }
    MapLoader& loader() { return loader_; }
    StatsPanel& stats_panel() { return stats_; }
    MapPainter& painter() { return painter_; }
    FormWindowControls& controls() { return controls_; }
    const FormWidgets& widgets() const { return widgets_; }
    PictureBox& picture(int n) { return controls_.picture_box(n); }
    const WindowLayout& layout() const { return layout_; }
    const std::vector<Drive>& drives() const;
    DriveCatalog& catalog() { return *catalog_; }
    double twips_per_pixel() const { return tpp_; }
    WindowMenus& menus() { return *menus_; }
    MapPointer& map_pointer() { return *map_pointer_; }

    // Loads a map; the list of fragmented files follows it.
    void disp_map(const std::string& fnname);

    // 断片化ファイル一覧, from the map's context menu and Ctrl+F: enabled once a map is
    // loaded. The window is made on first use.
    QAction* fragment_list_action() const { return fragment_action_; }
    void open_fragment_list();
    FragmentListWindow* fragment_list() const { return fragment_list_; }

    // Reads the drive table again (a fixed table stays) and keeps the selected drive
    // when it is still there; otherwise no drive is selected. Runs when the scan dialog
    // opens, which needs the table as it is now.
    void refresh_drives();
    // As refresh_drives, the table read on a worker while the list shows the one before:
    // when the drive list opens and when the system's mounts or devices change.
    void refresh_drives_later();

    // A disk image as a drive of its own (see image_drives.h), selected; a file that is
    // not a FAT volume gives a message and adds nothing.
    void add_image(const std::string& path);
    // Clears every display: the window shows no map any more, nor a clicked chain's outline.
    void clear_figures();

    // Replaces the message box (tests, offscreen rendering).
    void set_message_sink(std::function<void(const std::string&)> sink) {
        message_sink_ = std::move(sink);
    }
    // What closing the window does; by default it ends the program at once, as the
    // quit command does, even in the middle of a load.
    void set_close_handler(std::function<void()> handler) { close_handler_ = std::move(handler); }

    // LoadHost
    void set_busy_pointer(bool busy) override;
    void beep() override;
    void message_box(const std::string& text) override;
    void process_events() override;
    void set_caption(const std::string& caption) override;
    void select_drive(const std::string& drive) override;

    // The area the client scrolls in when the window is smaller than its layout.
    QScrollArea* scroll_area() const;
    // Lays the controls out again for the room the client really has, as startup does
    // for the work area. A map on show is loaded again into the new layout; one loading
    // now is, once it has ended.
    void fit_layout_to_client();
    // The map file the window shows, loaded whole; empty when none is (cleared).
    const std::string& shown_map() const { return shown_map_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  protected:
    // Disk images dropped on the window are added; a dropped map loads.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void place_controls();
    void drive_changed(int index);
    void fill_drive_list();
    std::string selected_drive() const;
    void show_drives();
    void select_startup_drive();

    double tpp_;
    WindowLayout layout_;
    AppState state_;
    DriveCatalog* catalog_;
    QWidget* client_;
    FormWidgets widgets_;
    FormWindowControls controls_;
    MapPainter painter_;
    StatsPanel stats_;
    MapLoader loader_;
    // Fits the layout once the events that are waiting have run: a window manager moves
    // and sizes a window in several steps, and a load cannot start inside a resize.
    void fit_layout_soon();

    bool busy_ = false;
    bool fit_queued_ = false;
    bool fit_after_load_ = false;
    std::string shown_map_;
    std::function<void(const std::string&)> message_sink_;
    std::function<void()> close_handler_;
    std::unique_ptr<WindowMenus> menus_;
    MapPointer* map_pointer_ = nullptr;  // owned by Picture1
    QAction* fragment_action_;
    FragmentListWindow* fragment_list_ = nullptr;  // owned by the window
};

}  // namespace mirelt
