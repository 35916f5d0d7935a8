/*
 * Loads the help file afresh for each command and shows it in one reused window, or gives the load
 * error in a message box.
 */
#include "shell/help_viewer.h"

#include "shell/user_dialogs.h"

namespace mirelt {

HelpViewer::HelpViewer(UserDialogs& dialogs, QWidget* parent)
    : dialogs_(dialogs), parent_(parent) {}

HelpViewer::~HelpViewer() {
    // A parent deletes the window itself. Without one it is deleted here, and a null pointer does
    // no harm.
    if (!parent_) delete window_;
}

bool HelpViewer::show(const std::string& app_dir, HelpCommand command) {
    Result<HelpFile> loaded = load_help_file(app_dir);
    if (!loaded) {
        dialogs_.message_box(loaded.error().message);
        return false;
    }
    if (!window_) window_ = new HelpWindow(parent_);
    window_->set_help(std::move(loaded).value());
    switch (command) {
        case HelpCommand::contents:
            window_->show_contents();
            break;
        case HelpCommand::partial_key:
            window_->show_search();
            break;
        case HelpCommand::help_on_help:
            window_->show_topic(QString::fromLatin1(kHelpOnHelpTopic));
            window_->show_contents();
            break;
    }
    return true;
}

}  // namespace mirelt
