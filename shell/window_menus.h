#pragma once

// The main window's menus wired to what they act on: the menu bar, the commands, the
// scan dialog (created on first use, then only hidden and shown) and the user dialogs.

#include <QPointer>
#include <memory>
#include <string>

#include "shell/menu_bar.h"
#include "shell/menu_commands.h"
#include "shell/user_dialogs.h"

namespace mirelt {

class MainWindow;
class ScanDialog;

class WindowMenus {
  public:
    explicit WindowMenus(MainWindow& window);
    ~WindowMenus();

    MenuBar& menu() { return menu_; }
    MenuCommandHandler& commands() { return *commands_; }
    ScanDialog* scan_dialog() const;  // null until first opened

    // A load that keeps the commands that start a load disabled while it runs.
    void disp_map(const std::string& fnname);

  private:
    void open_scan_dialog();

    MainWindow& window_;
    MenuBar menu_;
    QtUserDialogs dialogs_;
    std::unique_ptr<MenuCommandHandler> commands_;
    QPointer<ScanDialog> scan_dialog_;
};

}  // namespace mirelt
