#include "launch/scan_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <cmath>
#include <utility>

#include "display/etched_frame.h"
#include "display/window_frame.h"
#include "drives/startup_drive.h"
#include "launch/child_process.h"
#include "launch/exec_wait.h"
#include "launch/scan_messages.h"
#include "launch/scanner_command.h"
#include "mapdata/app_texts.h"
#include "platform/user_folder.h"

namespace mirelt {

namespace {

// Placements are kept in twips, the unit they were laid out in.
struct Twips {
    int left, top, width, height;
};

constexpr Twips kForm2{5952, 2184, 2844, 2676};
constexpr Twips kText1{264, 144, 2484, 396};
constexpr Twips kFrame1{216, 672, 2460, 1356};
constexpr Twips kCheck1{216, 264, 1788, 276};
constexpr Twips kCheck2{216, 576, 1764, 300};
constexpr Twips kCheck3{216, 936, 1860, 300};
constexpr Twips kCommand1{576, 2112, 708, 420};
constexpr Twips kCommand2{1632, 2112, 660, 444};

constexpr double kTwipsPerInch = 1440.0;
// Room below the lowest controls when the frame leaves less.
constexpr int kMarginTwips = 90;
// The title bar's icon and buttons and the room around the caption, in bar heights.
constexpr int kTitleBarButtons = 7;

int to_pixels(int twips, int dpi) {
    return int(std::lround(twips * dpi / kTwipsPerInch));
}

QRect to_pixels(const Twips& t, const QWidget& w) {
    return QRect(to_pixels(t.left, w.logicalDpiX()), to_pixels(t.top, w.logicalDpiY()),
                 to_pixels(t.width, w.logicalDpiX()), to_pixels(t.height, w.logicalDpiY()));
}

template <typename W>
W* placed(W* widget, const char* name, const Twips& place) {
    widget->setObjectName(name);
    widget->setGeometry(to_pixels(place, *widget));
    return widget;
}

QString shown_drive(const std::string& cur_drive) {
    return QString::fromStdString(cur_drive).toUpper();
}

}  // namespace

ScanDialog::ScanDialog(AppState& state, ScanHooks hooks, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      state_(state),
      hooks_(std::move(hooks)) {
    setObjectName("Form2");
    setWindowTitle(QString::fromUtf8(kApplicationTitle));
    setModal(false);

    text1_ = placed(new QLineEdit(this), "Text1", kText1);
    text1_->setFrame(false);
    text1_->setReadOnly(true);  // it only shows the drive; editing it would change nothing
    QPalette grey = text1_->palette();
    grey.setColor(QPalette::Base, QColor(192, 192, 192));
    text1_->setPalette(grey);
    QFont big = text1_->font();
    big.setPointSize(12);
    text1_->setFont(big);

    // Engraved as the main window's frames are.
    frame1_ = placed(new EtchedFrame(QStringLiteral("検索表示条件"), this), "Frame1", kFrame1);
    check1_ = placed(new QCheckBox(QStringLiteral("ファイル名表示"), frame1_), "Check1", kCheck1);
    check2_ = placed(new QCheckBox(QStringLiteral("クラスタ連鎖表示"), frame1_), "Check2", kCheck2);
    check3_ = placed(new QCheckBox(QStringLiteral("ドライブ緒元表示"), frame1_), "Check3", kCheck3);

    command1_ = placed(new QPushButton(QStringLiteral("実行"), this), "Command1", kCommand1);
    command2_ = placed(new QPushButton(QStringLiteral("中止"), this), "Command2", kCommand2);
    for (QPushButton* button : {command1_, command2_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(command1_, &QPushButton::clicked, this, &ScanDialog::command1_click);
    connect(command2_, &QPushButton::clicked, this, &ScanDialog::command2_click);

    setTabOrder(check1_, check2_);
    setTabOrder(check2_, check3_);
    setTabOrder(check3_, command1_);
    setTabOrder(command1_, command2_);
    setTabOrder(command2_, text1_);

    // The design size is the outer size: the client is what the frame leaves, but never
    // less than the controls need.
    const QRect place = to_pixels(kForm2, *this);
    OuterSize::Design design;
    design.outer = [this] { return outer_size(); };
    design.least = [this] {
        const int margin = to_pixels(kMarginTwips, logicalDpiY());
        return QSize(childrenRect().right() + 1, childrenRect().bottom() + 1 + margin);
    };
    outer_size_ = new OuterSize(*this, std::move(design));
    const QScreen* screen = parent ? parent->screen() : this->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    QPoint at = area.topLeft() + place.topLeft();
    if (area.isValid()) {
        at.setX(std::max(area.left(), std::min(at.x(), area.right() - place.width())));
        at.setY(std::max(area.top(), std::min(at.y(), area.bottom() - place.height())));
    }
    move(at);
}

void ScanDialog::open() {
    // Opened again while open, the window is already cleared: the map of before stays.
    if (hooks_.shown_map && !hooks_.shown_map().empty()) shown_before_ = hooks_.shown_map();
    if (hooks_.clear_figures) hooks_.clear_figures();
    const QString caption = QStringLiteral("検索ドライブ  ") + shown_drive(state_.texts.cur_drive);
    // A listed device also shows its label, size and node, as the drive list does: two
    // sticks labelled alike must not be mistaken for each other here either.
    const Drive* entry = hooks_.drive ? hooks_.drive(state_.texts.cur_drive) : nullptr;
    const std::string described =
        entry && entry->origin == DriveOrigin::listed ? drive_description(*entry) : "";
    show_drive_text(described.empty() ? caption
                                      : caption + "  " + QString::fromStdString(described));
    setWindowTitle(caption);
    outer_size_->refit();
    show();
    raise();
    activateWindow();
    check1_->setFocus(Qt::OtherFocusReason);
}

void ScanDialog::command1_click() {
    if (scanning_ || !command1_->isEnabled()) return;
    if (state_.texts.cur_drive.empty()) {
        message(no_drive_message());
        return;
    }
    const Drive* entry = hooks_.drive ? hooks_.drive(state_.texts.cur_drive) : nullptr;
    if (entry && entry->origin == DriveOrigin::map_only) {
        hide();
        message(drive_not_connected_message(shown_drive(state_.texts.cur_drive).toStdString()));
        restore_shown_map();
        return;
    }
    // The user's data folder is made on first use.
    const std::string map_dir = output_dir(state_.texts);
    if (const Result<> made = make_folder(map_dir); !made) {
        message(made.error().message);
        return;
    }
    scanning_ = true;
    const std::string drive = state_.texts.cur_drive;
    const std::int16_t opts =
        scan_opts(check1_->isChecked(), check2_->isChecked(), check3_->isChecked());
    ScannerCommand cmd = scanner_command(state_.texts.app_dir, drive, opts, map_dir);
    const Result<DriveAccess> access = open_drive(entry, drive);
    if (!access) {
        hide();
        scanning_ = false;
        message(device_refused_message(shown_drive(drive).toStdString(), access.error().name,
                                       access.error().message));
        restore_shown_map();
        return;
    }
    if (access->fd() >= 0) add_device_fd(cmd, kInheritedFd);
    add_progress_fd(cmd, progress_fd_number(access->fd() >= 0));
    state_.texts.map_path = cmd.map_path;
    state_.texts.cmd_line = cmd.cmd_line;

    QWidget* owner = parentWidget() ? parentWidget() : this;
    // The console takes the dialog's place while the scan runs.
    hide();
    // What the user asked the scanner to print stays in the console to be read.
    const Result<ExecResult> result = run_scanner(cmd, owner, opts != 0, access->fd());
    scanning_ = false;
    // A failed or cancelled scan must not pass off whatever older map stands at
    // map_path as fresh.
    if (result && result->succeeded()) {
        shown_before_.clear();
        if (hooks_.disp_map) hooks_.disp_map(cmd.map_path);
        return;
    }
    if (result && result->cancelled)
        message(scan_cancelled_message(shown_drive(drive).toStdString()));
    else
        message(scan_failure_message(shown_drive(drive).toStdString(), result));
    restore_shown_map();
}

void ScanDialog::command2_click() {
    hide();
    restore_shown_map();
}

void ScanDialog::closeEvent(QCloseEvent* event) {
    const bool shown = isVisible();
    QDialog::closeEvent(event);
    // The close box is "中止" too.
    if (shown && event->isAccepted() && !scanning_) restore_shown_map();
}

void ScanDialog::restore_shown_map() {
    const std::string map = std::exchange(shown_before_, {});
    if (map.empty() || !hooks_.disp_map || !command1_->isEnabled()) return;
    if (hooks_.shown_map && !hooks_.shown_map().empty()) return;
    hooks_.disp_map(map);
}

void ScanDialog::show_drive_text(const QString& text) {
    text1_->setText(text);
    // Text1 and the dialog keep their design sizes unless the text needs more room.
    const QRect design = to_pixels(kText1, *text1_);
    const int needed = text1_->fontMetrics().horizontalAdvance(text) + 8;
    extra_width_ = std::max(0, needed - design.width());
    text1_->setGeometry(design.adjusted(0, 0, extra_width_, 0));
}

QSize ScanDialog::outer_size() const {
    QSize outer = to_pixels(kForm2, *this).size() + QSize(extra_width_, 0);
    // The caption whole in the title bar: the window manager draws it, in a face of its
    // own, beside its icon and buttons, each about as wide as the bar is high.
    const int bar = window_frame(*this).top();
    if (bar > 0) {
        QFont bold = font();
        bold.setBold(true);
        const int caption = QFontMetrics(bold).horizontalAdvance(windowTitle());
        outer.setWidth(std::max(outer.width(), caption + kTitleBarButtons * bar));
    }
    return outer;
}

Result<DriveAccess> ScanDialog::open_drive(const Drive* entry, const std::string& drive) {
    if (!entry || !hooks_.open_drive) return DriveAccess();
    // Input stays blocked while polkit asks; the pointer and the caption say why.
    bool waiting = false;
    const QString caption = windowTitle();
    Result<DriveAccess> access = hooks_.open_drive(*entry, [&] {
        waiting = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        setWindowTitle(
            QString::fromStdString(authorization_wait_text(shown_drive(drive).toStdString())));
    });
    if (waiting) {
        QApplication::restoreOverrideCursor();
        setWindowTitle(caption);
    }
    return access;
}

void ScanDialog::set_load_running(bool running) {
    command1_->setEnabled(!running);
}

void ScanDialog::keyPressEvent(QKeyEvent* event) {
    // No default and no cancel button: Enter presses only a button that has the
    // focus, Esc nothing at all.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
            event->accept();
            return;
        case Qt::Key_Escape:
            event->accept();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void ScanDialog::message(const std::string& text) {
    if (hooks_.message_box) {
        hooks_.message_box(text);
        return;
    }
    QMessageBox::information(parentWidget(), QString::fromUtf8(kApplicationTitle),
                             QString::fromStdString(text));
}

}  // namespace mirelt
