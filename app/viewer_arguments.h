#pragma once

// The viewer's command line: mirelt95 [--help | --version | FILE.mxt | IMAGE].

#include <string>
#include <vector>

namespace mirelt {

struct ViewerArguments {
    enum class Action { run, help, version, usage_error };
    Action action = Action::run;
    std::string map_file;         // run: the map to load at once, empty for none
    std::string error;            // usage_error: what is wrong, for stderr
    std::string image_file = {};  // run: a disk image to add to the drives and select
};

// `args` without the program name and Qt's own options (without_qt_options). "--"
// ends the options. --help or --version anywhere wins over everything else. A map is a
// name ending in .mxt in any case (it need not exist: the loader reports that) or a file
// that starts with a header record; any other file is a disk image (the window checks it
// and says why when it is none).
ViewerArguments parse_viewer_arguments(const std::vector<std::string>& args);

// `args` without the options Qt takes for itself (-platform NAME, -style NAME, -reverse,
// ..., with one dash or two), up to "--". The viewer reads its own arguments before Qt
// starts, so that a mistake is reported without a window system.
std::vector<std::string> without_qt_options(const std::vector<std::string>& args);

// Texts printed for --help and --version, each ending with a line end.
std::string viewer_usage();
std::string viewer_version();

}  // namespace mirelt
