#pragma once

// What each menu entry does, as functions of the state, the dialogs and the surfaces
// they act on, and MenuCommandHandler, which gives them to the menu bar.

#include <QPointer>
#include <functional>
#include <string>

#include "display/surface.h"
#include "mapdata/state.h"
#include "shell/about_box.h"
#include "shell/help_viewer.h"
#include "shell/menu_bar.h"
#include "shell/user_dialogs.h"

class QImage;
class QWidget;

namespace mirelt {

inline constexpr const char* kMapFileFilter = "テキストファイル(*.MXT)|*.mxt";
inline constexpr const char* kBmpPrompt = "ＢＭＰファイル名を入力";
inline constexpr const char* kBmpTitle = "Input BMP File Name";
inline constexpr const char* kBmpConfirmSuffix = "で保管します。";
inline constexpr const char* kBmpConfirmTitle = "実行確認";

// dsp_clust: clears every display, asks for a map file (the dialog opening in
// `start_dir`) and loads it unless cancelled. Returns the chosen file or "".
std::string ask_map_file(UserDialogs& dialogs, const std::function<void()>& clear_figures,
                         const std::function<void(const std::string&)>& disp_map,
                         const std::string& start_dir);

// dmodeItem(index): 0 direct drawing, 2 persistent drawing; other indexes do nothing.
void set_display_mode(int index, MenuBar& menu, Surface& picture1);

// The output folder (app_dir, or the user's data folder when app_dir is not writable)
// + "/Drive_" + the first character of map_drive + ".bmp".
std::string proposed_bmp_name(const AppState& state);

enum class BmpSaveResult { not_asked, declined, saved, failed };

// save_bmp: proposes a name (kept in work_str), takes the answer into work_str and, for an
// answer longer than 3 characters that the user confirms, writes `picture1` there (a
// relative name in the output folder, which is made if missing). A failure to write gives a message
// naming the file.
BmpSaveResult save_map_picture(AppState& state, UserDialogs& dialogs, const QImage& picture1);

// serchItem(2): ends the program at once, even in the middle of a load.
[[noreturn]] void quit_program();

// What the commands act on that the main window owns.
struct MenuTargets {
    std::function<void()> clear_figures;
    std::function<void(const std::string&)> disp_map;
    std::function<void()> open_scan_dialog;  // serchItem(0)
    std::function<Surface&()> picture1;
    std::function<QImage()> picture1_image;  // at its logical size
    std::function<void()> quit = [] { quit_program(); };
};

class MenuCommandHandler : public MenuCommands {
  public:
    // `parent` (the main window, may be null) owns the help window and the about box.
    MenuCommandHandler(AppState& state, MenuBar& menu, UserDialogs& dialogs, MenuTargets targets,
                       QWidget* parent);
    ~MenuCommandHandler() override;

    void serch_item(int index) override;
    void dsp_clust() override;
    void dmode_item(int index) override;
    void save_bmp() override;
    void help_item(int index) override;

    // What クラスタ表示 does once a file is chosen: clears every display and loads `path`
    // (a map named on the command line).
    void load_map(const std::string& path);

    HelpViewer& help() { return help_; }
    AboutBox* about_box() const { return about_; }  // null until first shown

  private:
    AppState& state_;
    MenuBar& menu_;
    UserDialogs& dialogs_;
    MenuTargets targets_;
    QWidget* parent_;
    HelpViewer help_;
    QPointer<AboutBox> about_;
    std::string map_dir_;  // where the open dialog starts: the last map's folder
};

}  // namespace mirelt
