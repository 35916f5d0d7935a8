#pragma once

// Form2: the scan dialog. The user confirms the drive, ticks what the scanner is to
// show while it runs, and starts it; the fresh map is then loaded at once.

#include <QDialog>
#include <functional>
#include <string>

#include "drives/drive_access.h"
#include "mapdata/state.h"
#include "platform/drive_table.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace mirelt {

class OuterSize;

// What the dialog needs of the main window.
struct ScanHooks {
    std::function<void()> clear_figures;               // clears every display
    std::function<void(const std::string&)> disp_map;  // loads a map file
    // The map file the window shows whole, "" when it shows none (cleared, or a failed
    // load). A scan that ends without a fresh map loads that of before again.
    std::function<std::string()> shown_map;
    std::function<void(const std::string&)> message_box;  // OK button, title "Mirelt95"
    // The drive table's entry for a designator; nullptr when it has none.
    std::function<const Drive*(const std::string&)> drive;
    // Opens a drive for the scanner; the function runs before the device source is asked
    // (authorization may keep it waiting). Unset: the scanner opens it by its letter.
    std::function<Result<DriveAccess>(const Drive&, const std::function<void()>&)> open_drive;
};

class ScanDialog : public QDialog {
    Q_OBJECT
  public:
    // Create it once and keep it: hiding and showing it again keeps the check boxes.
    ScanDialog(AppState& state, ScanHooks hooks, QWidget* parent = nullptr);

    // serchItem(0): clears the displays and shows the dialog for cur_drive, not modal.
    void open() override;

    // "実行": scans cur_drive and loads the map the scanner wrote.
    void command1_click();
    // "中止": closes the dialog; the map shown before it opened comes back.
    void command2_click();

    // While a map loads, "実行" is disabled: the loader would refuse the fresh map.
    void set_load_running(bool running);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void message(const std::string& text);
    void show_drive_text(const QString& text);
    Result<DriveAccess> open_drive(const Drive* entry, const std::string& drive);
    // Loads the map shown before open() cleared the window, unless the window shows
    // another by now.
    void restore_shown_map();
    // The design size, wider for a long drive text or caption.
    QSize outer_size() const;

    AppState& state_;
    ScanHooks hooks_;
    QLineEdit* text1_;
    QGroupBox* frame1_;
    QCheckBox* check1_;
    QCheckBox* check2_;
    QCheckBox* check3_;
    QPushButton* command1_;
    QPushButton* command2_;
    bool scanning_ = false;
    std::string shown_before_;
    int extra_width_ = 0;  // beyond the design width, for Text1's text
    OuterSize* outer_size_;
};

}  // namespace mirelt
