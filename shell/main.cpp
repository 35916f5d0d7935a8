// mirelt95: the viewer.

#include <QApplication>

#include "mapdata/app_texts.h"
#include "shell/about_box.h"
#include "shell/main_window.h"
#include "shell/program_look.h"
#include "shell/qt_translation.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(mirelt::kApplicationTitle);
    mirelt::install_qt_japanese(app);  // without it the standard dialogs stay English
    mirelt::apply_program_look();
    QApplication::setWindowIcon(mirelt::program_icon());

    // The window comes last because its constructor already builds the widgets, menus and drive
    // list and lays them out, so the application, translation and look must be in place.
    mirelt::MainWindow window;
    window.showMaximized();
    return app.exec();
}
