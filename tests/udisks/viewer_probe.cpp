// The real main window on the offscreen platform, driven as a user would drive it, for
// tests that must run it as another user or with another system bus: lists the drive
// list, follows it as devices come and go, or selects the drive whose entry shows a label
// and scans it, printing what the window then holds, one "key<TAB>value" line each.
//
// usage: viewer_probe APP_DIR UDEV_DIR list
//        viewer_probe APP_DIR UDEV_DIR follow COUNT   (a "list" line per change, COUNT of them)
//        viewer_probe APP_DIR UDEV_DIR scan LABEL

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "drives/drive_list.h"
#include "drives/udisks_client.h"
#include "launch/scan_dialog.h"
#include "shell/main_window.h"
#include "shell/window_menus.h"

namespace {

void print(const std::string& key, std::string value) {
    for (std::size_t at = 0; (at = value.find('\n', at)) != std::string::npos; at += 2)
        value.replace(at, 1, "\\n");
    std::printf("%s\t%s\n", key.c_str(), value.c_str());
    std::fflush(stdout);
}

std::string list_of(QComboBox* drive2) {
    std::string items;
    for (int i = 0; i < drive2->count(); ++i)
        items += (i ? " | " : "") + drive2->itemText(i).toStdString();
    return items;
}

// One "list" line now and at each change of the drive list, until `count` of them.
int follow(mirelt::MainWindow& window, int count) {
    QComboBox* drive2 = window.widgets().drive2;
    std::string last = list_of(drive2);
    print("list", last);
    QElapsedTimer time;
    time.start();
    while (--count > 0 && time.elapsed() < 20000) {
        while (list_of(drive2) == last && time.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        last = list_of(drive2);
        print("list", last);
    }
    return 0;
}

int scan(mirelt::MainWindow& window, const QString& label) {
    QComboBox* drive2 = window.widgets().drive2;
    const int index = drive2->findText("[" + label + "]", Qt::MatchContains);
    if (index < 0) {
        print("error", "no drive shows [" + label.toStdString() + "]");
        return 1;
    }
    drive2->setCurrentIndex(index);
    print("caption", window.windowTitle().toStdString());
    window.menuBar()->findChild<QAction*>("serchItem0")->trigger();
    mirelt::ScanDialog* dialog = window.menus().scan_dialog();
    const auto* text1 = dialog->findChild<QLineEdit*>("Text1");
    const bool fits = text1->fontMetrics().horizontalAdvance(text1->text()) < text1->width() &&
                      text1->geometry().right() < dialog->width();
    print("dialog", text1->text().toStdString() + (fits ? "" : "\t(cut off)"));
    // What the dialog shows while the device is being opened.
    QTimer watch;
    bool seen = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (seen || !dialog->windowTitle().contains(QStringLiteral("許可"))) return;
        seen = true;
        const QCursor* cursor = QApplication::overrideCursor();
        print("waiting", dialog->windowTitle().toStdString() + "\t" +
                             std::to_string(cursor ? static_cast<int>(cursor->shape()) : -1));
    });
    watch.start(20);
    dialog->findChild<QPushButton*>("Command1")->click();
    watch.stop();
    print("after", dialog->windowTitle().toStdString() + "\t" +
                       std::to_string(QApplication::overrideCursor() ? 1 : 0));
    const mirelt::AppState& state = window.state();
    print("cmd", state.texts.cmd_line);
    const auto& totals = state.stats.cat_table[7];
    print("loaded", state.drive.map_drive + " " + std::to_string(state.drive.total_clusters) +
                        " dirs " + std::to_string(totals[0]) + " files " +
                        std::to_string(totals[1]));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) return 2;
    mirelt::FormEnvironment env;
    env.screen_pixels = QSize(1024, 768);
    env.twips_per_pixel = 15;
    env.app_dir = argv[1];
    env.device_source = std::make_shared<mirelt::UDisksDevices>(argv[2]);
    mirelt::MainWindow window(env);
    window.set_message_sink([](const std::string& text) { print("message", text); });
    for (int i = 0; i < window.widgets().drive2->count(); ++i)
        print("drive", window.widgets().drive2->itemText(i).toStdString());
    const std::string action = argv[3];
    if (action == "scan" && argc == 5) return scan(window, QString::fromLocal8Bit(argv[4]));
    if (action == "follow" && argc == 5) return follow(window, std::atoi(argv[4]));
    return action == "list" ? 0 : 2;
}
