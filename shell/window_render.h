#pragma once

// The main window as a picture, rendered through Qt's own painting (no screen needed).

#include <QImage>

namespace mirelt {

class MainWindow;

// Shows the window if it is hidden, lets pending layout and paint events run, and
// renders its client area with the menu bar (without the window manager's frame).
QImage render_window(MainWindow& window);

}  // namespace mirelt
