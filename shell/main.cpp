// mirelt95: the viewer.

#include <QApplication>
#include <QStyleFactory>

#include "display/image_surface.h"
#include "shell/about_box.h"
#include "shell/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Mirelt95");
    // One look everywhere: 3-D boxes and frames whose caption colours follow the palette.
    if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
    QFont font(mirelt::japanese_ui_font_family());
    font.setPointSizeF(9);
    QApplication::setFont(font);
    QApplication::setWindowIcon(mirelt::program_icon());

    mirelt::MainWindow window;
    window.showMaximized();
    return app.exec();
}
