#pragma once

// The main window's menu bar: its menus and entries in order, with the menu arrays'
// indexes as object names (serchItem0, dmodeItem2, helpItem6, ...), and the menu state
// that the commands change. The commands themselves are behind MenuCommands.

#include <array>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace mirelt {

class MenuCommands {
  public:
    virtual ~MenuCommands() = default;

    virtual void serch_item(int index) = 0;  // 0 scan, 2 quit
    virtual void dsp_clust() = 0;            // open a map file
    virtual void dmode_item(int index) = 0;  // 0 direct, 2 persistent drawing
    virtual void save_bmp() = 0;
    virtual void help_item(int index) = 0;  // 0 contents, 2 search, 4 help on help, 6 about
};

inline constexpr int kSerchItems = 3;
inline constexpr int kDmodeItems = 3;
inline constexpr int kHelpItems = 7;

class MenuBar {
  public:
    // Fills `bar` (which owns every menu and action) and sets the start state:
    // "BMP保存(&S)" hidden, "False(&F)" checked.
    explicit MenuBar(QMenuBar& bar);

    // Entries' triggers go to `commands`, which must outlive the bar's actions.
    void connect_commands(MenuCommands& commands);

    // Check marks and "BMP保存(&S)" visibility of display mode entry 0 or 2; other
    // indexes change nothing.
    void show_display_mode(int index);

    // While a load runs the commands that start one ("検索(&S)", "クラスタ表示(&D)")
    // are disabled. Calls nest: they come back when every running load has ended.
    void begin_load();
    void end_load();
    bool load_running() const { return running_loads_ > 0; }
    // Told when the first load begins (true) and when the last one ends (false), for
    // controls outside the bar that start a load too.
    void set_load_listener(std::function<void(bool running)> listener) {
        load_listener_ = std::move(listener);
    }

    QMenuBar& bar() const { return bar_; }
    QMenu* get_clust() const { return get_clust_; }
    QMenu* dmode() const { return dmode_; }
    QMenu* help_() const { return help_menu_; }
    QAction* dsp_clust() const { return dsp_clust_; }
    QAction* save_bmp() const { return save_bmp_; }
    QAction* serch_item(int index) const { return serch_items_.at(index); }
    QAction* dmode_item(int index) const { return dmode_items_.at(index); }
    QAction* help_item(int index) const { return help_items_.at(index); }

  private:
    QMenuBar& bar_;
    QMenu* get_clust_ = nullptr;
    QMenu* dmode_ = nullptr;
    QMenu* help_menu_ = nullptr;
    QAction* dsp_clust_ = nullptr;
    QAction* save_bmp_ = nullptr;
    std::array<QAction*, kSerchItems> serch_items_{};
    std::array<QAction*, kDmodeItems> dmode_items_{};
    std::array<QAction*, kHelpItems> help_items_{};
    int running_loads_ = 0;
    std::function<void(bool)> load_listener_;
};

// Marks a load as running for as long as it lives, however the load ends.
class RunningLoad {
  public:
    explicit RunningLoad(MenuBar& menu) : menu_(menu) { menu_.begin_load(); }
    ~RunningLoad() { menu_.end_load(); }
    RunningLoad(const RunningLoad&) = delete;
    RunningLoad& operator=(const RunningLoad&) = delete;

  private:
    MenuBar& menu_;
};

}  // namespace mirelt
