#pragma once

// The work areas the main window is tried on, one of each width class and the large
// screens, and the window shown on one as maximised.

#include <QCoreApplication>
#include <QSize>
#include <ostream>

#include "shell/main_window.h"

namespace mirelt::test {

struct WorkArea {
    const char* what;
    QSize size;
};

inline const WorkArea kWorkAreas[] = {
    {"narrow class, 640x480", {640, 480}},
    {"middle class, smallest work area 800x560", {800, 560}},
    {"wide class, 1024x768", {1024, 768}},
    {"1920x1080 less a 40 px panel", {1920, 1040}},
    {"3840x2160 at scale 2", {1920, 1080}},
};

inline void PrintTo(const WorkArea& area, std::ostream* os) {
    *os << area.what;
}

// As maximised: the window gets the work area, its menu bar takes some of it.
inline void show_maximised_on(MainWindow& w, QSize area) {
    w.set_close_handler([] {});
    w.resize(area);
    w.show();
    QCoreApplication::processEvents();
    w.fit_layout_to_client();
    QCoreApplication::processEvents();
}

}  // namespace mirelt::test
