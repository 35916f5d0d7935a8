#pragma once

// The window's start-up environment in the shell tests: the screen, 15 twips a pixel, the
// program folder the proposed file names start in, and the drives the list shows.

#include <QSize>
#include <string>
#include <utility>
#include <vector>

#include "shell/main_window.h"

namespace mirelt::test {

inline FormEnvironment form_environment(std::vector<Drive> drives, QSize screen = QSize(1024, 768),
                                        std::string app_dir = "/opt/mirelt") {
    FormEnvironment env;
    env.screen_pixels = screen;
    env.twips_per_pixel = 15;
    env.app_dir = std::move(app_dir);
    env.drives = std::move(drives);
    return env;
}

}  // namespace mirelt::test
