#include "shell/menu_commands.h"

#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/user_folder.h"
#include "shell/bmp_writer.h"

namespace mirelt {

namespace {

// The first character of a UTF-8 string, whole even when it takes several bytes.
std::string first_char(const std::string& s) {
    if (s.empty()) return {};
    std::size_t n = 1;
    while (n < s.size() && (static_cast<unsigned char>(s[n]) & 0xc0) == 0x80) ++n;
    return s.substr(0, n);
}

// A relative answer is taken in the folder of the proposed name, rather than in
// whatever directory the viewer happened to be started from.
std::string in_output_dir(const std::string& dir, const std::string& name) {
    const std::filesystem::path path(name);
    if (path.is_absolute() || dir.empty()) return name;
    return (std::filesystem::path(dir) / path).string();
}

std::size_t char_count(const std::string& s) {
    return static_cast<std::size_t>(QString::fromStdString(s).toUcs4().size());
}

}  // namespace

std::string ask_map_file(UserDialogs& dialogs, const std::function<void()>& clear_figures,
                         const std::function<void(const std::string&)>& disp_map,
                         const std::string& start_dir) {
    clear_figures();
    const std::string path = dialogs.open_file(kMapFileFilter, "", start_dir);
    if (!path.empty()) disp_map(path);
    return path;
}

void set_display_mode(int index, MenuBar& menu, Surface& picture1) {
    if (index != 0 && index != 2) return;
    menu.show_display_mode(index);
    picture1.set_persistent(index == 2);
}

std::string proposed_bmp_name(const AppState& state) {
    return output_dir(state.texts) + "/Drive_" + first_char(state.drive.map_drive) + ".bmp";
}

BmpSaveResult save_map_picture(AppState& state, UserDialogs& dialogs, const QImage& picture1) {
    std::string& work_str = state.texts.work_str;
    work_str = proposed_bmp_name(state);
    work_str = dialogs.input_box(kBmpPrompt, kBmpTitle, work_str);
    if (char_count(work_str) <= 3) return BmpSaveResult::not_asked;
    if (!dialogs.ask_yes_no(work_str + kBmpConfirmSuffix, kBmpConfirmTitle))
        return BmpSaveResult::declined;
    const std::string file = in_output_dir(output_dir(state.texts), work_str);
    // The user's data folder is made on first use.
    if (const Result<> made = make_folder(output_dir(state.texts)); !made) {
        dialogs.message_box(made.error().message);
        return BmpSaveResult::failed;
    }
    const Result<> written = write_bmp24(picture1, file);
    if (written) return BmpSaveResult::saved;
    dialogs.message_box("BMPファイル " + file + " に保存できませんでした。\n" +
                        written.error().message);
    return BmpSaveResult::failed;
}

void quit_program() {
    // The loader may be deep inside a load, running the event loop itself; returning to
    // the main loop would finish the load first. Nothing is open for writing here.
    std::fflush(nullptr);
    std::_Exit(0);
}

MenuCommandHandler::MenuCommandHandler(AppState& state, MenuBar& menu, UserDialogs& dialogs,
                                       MenuTargets targets, QWidget* parent)
    : state_(state),
      menu_(menu),
      dialogs_(dialogs),
      targets_(std::move(targets)),
      parent_(parent),
      help_(dialogs, parent) {}

MenuCommandHandler::~MenuCommandHandler() {
    if (!parent_) delete about_;
}

void MenuCommandHandler::serch_item(int index) {
    if (index == 0 && targets_.open_scan_dialog) {
        RunningLoad running(menu_);
        targets_.open_scan_dialog();
    } else if (index == 2 && targets_.quit) {
        targets_.quit();
    }
}

void MenuCommandHandler::dsp_clust() {
    RunningLoad running(menu_);
    // First where scans write their maps; then where the user last found one.
    std::string start = map_dir_;
    if (start.empty()) {
        start = output_dir(state_.texts);
        // If it cannot be made, the dialog opens elsewhere.
        static_cast<void>(make_folder(start));
    }
    const std::string path =
        ask_map_file(dialogs_, targets_.clear_figures, targets_.disp_map, start);
    if (!path.empty()) map_dir_ = std::filesystem::path(path).parent_path().string();
}

void MenuCommandHandler::load_map(const std::string& path) {
    RunningLoad running(menu_);
    targets_.clear_figures();
    targets_.disp_map(path);
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (!ec) map_dir_ = absolute.parent_path().string();
}

void MenuCommandHandler::dmode_item(int index) {
    set_display_mode(index, menu_, targets_.picture1());
}

void MenuCommandHandler::save_bmp() {
    save_map_picture(state_, dialogs_, targets_.picture1_image());
}

void MenuCommandHandler::help_item(int index) {
    switch (index) {
        case 0:
            help_.show(state_.texts.app_dir, HelpCommand::contents);
            break;
        case 2:
            help_.show(state_.texts.app_dir, HelpCommand::partial_key);
            break;
        case 4:
            help_.show(state_.texts.app_dir, HelpCommand::help_on_help);
            break;
        case 6:
            if (!about_) about_ = new AboutBox(parent_);
            about_->show();
            about_->raise();
            about_->activateWindow();
            break;
        default:
            break;
    }
}

}  // namespace mirelt
