/*
 * Grabs the window after its pending events have run and converts it to one fixed pixel format.
 */
#include "shell/window_render.h"

#include <QCoreApplication>

#include "shell/main_window.h"

namespace mirelt {

QImage render_window(MainWindow& window) {
    if (!window.isVisible()) window.show();
    QCoreApplication::processEvents();
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace mirelt
