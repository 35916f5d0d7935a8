#pragma once

// mirelt-report FILE [--map OUT.bmp] [--window OUT.png] [--screen WxH]: loads FILE into
// the viewer's real main window, offscreen, and prints the report's lines followed by
// what the load left in the window. --map writes the map surface (Picture1) as a BMP,
// --window the whole window as a PNG, both as on a screen of WxH pixels (1024x768 by
// default). Exit status 0 when the load succeeds, 1 when it fails, 2 on a usage error
// or when a picture cannot be written.

#include <ostream>
#include <string>
#include <vector>

namespace mirelt {

int run_window_report(int argc, char** argv, const std::string& app_dir, std::ostream& out,
                      std::ostream& err);

}  // namespace mirelt
