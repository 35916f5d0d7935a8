#pragma once

// The help commands: reads the help file from the program directory each time (so an
// edited file shows at once) and shows it in the help window, created on first use.

#include <QPointer>
#include <string>

#include "shell/help_window.h"

class QWidget;

namespace mirelt {

class UserDialogs;

// The help engine commands the menu gives, numbered as the original help engine's.
enum class HelpCommand { contents = 3, help_on_help = 4, partial_key = 261 };

class HelpViewer {
  public:
    HelpViewer(UserDialogs& dialogs, QWidget* parent);
    ~HelpViewer();

    // Shows help from the file in `app_dir`; a missing or unreadable file gives one
    // message naming it, and false.
    bool show(const std::string& app_dir, HelpCommand command);

    HelpWindow* window() const { return window_; }

  private:
    UserDialogs& dialogs_;
    QWidget* parent_;
    // Owned by the parent, so it closes with the main window; ours when there is none.
    QPointer<HelpWindow> window_;
};

}  // namespace mirelt
