// The real main window on the offscreen platform, driven as a user would drive it, for
// tests that must run it as another user or with another system bus: lists the drive
// list, or selects the drive whose entry shows a label and scans it, printing what the
// window then holds, one "key<TAB>value" line each.
//
// usage: viewer_probe APP_DIR list
//        viewer_probe APP_DIR scan LABEL

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenuBar>
#include <QPushButton>
#include <cstdio>
#include <string>

#include "scan/scan_dialog.h"
#include "drives/drive_list.h"
#include "shell/main_window.h"
#include "shell/window_menus.h"

namespace {

void print(const std::string& key, std::string value) {
    for (std::size_t at = 0; (at = value.find('\n', at)) != std::string::npos; at += 2)
        value.replace(at, 1, "\\n");
    std::printf("%s\t%s\n", key.c_str(), value.c_str());
}

int scan(mirelt::MainWindow& window, const QString& label) {
    QComboBox* drive2 = window.widgets().drive2;
    const int index = drive2->findText("[" + label + "]", Qt::MatchEndsWith);
    if (index < 0) {
        print("error", "no drive shows [" + label.toStdString() + "]");
        return 1;
    }
    drive2->setCurrentIndex(index);
    print("caption", window.windowTitle().toStdString());
    window.menuBar()->findChild<QAction*>("serchItem0")->trigger();
    mirelt::ScanDialog* dialog = window.menus().scan_dialog();
    dialog->findChild<QPushButton*>("Command1")->click();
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
    if (argc < 3) return 2;
    mirelt::FormEnvironment env;
    env.screen_pixels = QSize(1024, 768);
    env.twips_per_pixel = 15;
    env.app_dir = argv[1];
    mirelt::MainWindow window(env);
    window.set_message_sink([](const std::string& text) { print("message", text); });
    for (int i = 0; i < window.widgets().drive2->count(); ++i)
        print("drive", window.widgets().drive2->itemText(i).toStdString());
    const std::string action = argv[2];
    if (action == "scan" && argc == 4) return scan(window, QString::fromLocal8Bit(argv[3]));
    return action == "list" ? 0 : 2;
}
