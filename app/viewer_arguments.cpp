/*
 * Sorts the command line while Qt is not yet running. without_qt_options first drops what Qt
 * consumes, values included, since parse_viewer_arguments would take those for unknown options or
 * extra files. The parser then makes one pass and answers in a ViewerArguments: help or version at
 * once, a usage error after the pass, otherwise a run with at most one file, put down as map or
 * image by its name or first bytes.
 */
#include "app/viewer_arguments.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "drives/image_drives.h"
#include "platform/regular_file.h"

namespace mirelt {

namespace {

// What the desktop's file type also goes by: a file that starts with a header record
// (a digit, "/", a drive letter, ":") is a map whatever its name.
// Only a regular file is looked at, opened without waiting on a FIFO.
bool starts_with_header_record(const std::string& path) {
    const Result<int> opened = open_regular_file(path);
    if (!opened) return false;
    const int fd = *opened;
    char head[4] = {};
    // A file shorter than four bytes fails here and so goes down as an image.
    const bool read = ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head);
    ::close(fd);
    if (!read) return false;
    // A file that begins 0/C: passes. The cast is needed because isdigit is undefined for a
    // negative char, which a byte above 127 can be.
    return std::isdigit(static_cast<unsigned char>(head[0])) && head[1] == '/' && head[3] == ':';
}

ViewerArguments usage_error(std::string text) {
    ViewerArguments a;
    a.action = ViewerArguments::Action::usage_error;
    a.error = std::move(text);
    return a;
}

// Qt's own options, as QGuiApplication, QApplication and the xcb platform take them out
// of the command line: those followed by a value, and those that stand alone.
constexpr std::array<std::string_view, 15> kQtOptionsWithValue = {
    "platform",     "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
    "qwindowtitle", "qwindowicon",        "style",         "stylesheet", "session",
    "display",      "geometry",           "title",         "icon",       "name"};
constexpr std::array<std::string_view, 5> kQtFlags = {"reverse", "widgetcount", "nograb", "dograb",
                                                      "sync"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::vector<std::string> without_qt_options(const std::vector<std::string>& args) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        // The marker itself is kept, because parse_viewer_arguments needs it to take a later "-x"
        // as a file.
        if (name == "--") {
            kept.insert(kept.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        if (name.size() < 2 || name[0] != '-') {
            kept.push_back(args[i]);
            continue;
        }
        name.remove_prefix(name.starts_with("--") ? 2 : 1);
        // Without "=" this is the whole name. "--style=fusion" gives "style" and is dropped alone,
        // while "-style fusion" matches by its full name below and takes the next argument with
        // it.
        const std::string_view before_equals = name.substr(0, name.find('='));
        if (listed(kQtOptionsWithValue, name)) {
            ++i;  // its value goes with it
        } else if (!listed(kQtFlags, name) && before_equals != "qmljsdebugger" &&
                   !(before_equals.size() < name.size() &&
                     listed(kQtOptionsWithValue, before_equals))) {
            kept.push_back(args[i]);
        }
    }
    return kept;
}

ViewerArguments parse_viewer_arguments(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    std::string unknown;
    bool options_ended = false;
    for (const std::string& arg : args) {
        if (!options_ended && arg == "--") {
            options_ended = true;
        } else if (!options_ended && (arg == "--help" || arg == "-h")) {
            // Returning at once lets help win even over an unknown option already seen.
            return {ViewerArguments::Action::help, {}, {}};
        } else if (!options_ended && arg == "--version") {
            return {ViewerArguments::Action::version, {}, {}};
        } else if (!options_ended && arg.size() > 1 && arg[0] == '-') {
            // Only noted for now, so that a later --help still wins; the first unknown option is
            // the one reported.
            if (unknown.empty()) unknown = arg;
        } else {
            files.push_back(arg);
        }
    }
    if (!unknown.empty()) return usage_error("unknown option " + unknown);
    if (files.size() > 1) return usage_error("only one map file or disk image can be opened");
    ViewerArguments a;
    if (files.empty()) return a;
    // The name is tested first, so the file is opened only when its name does not decide.
    if (is_map_file_name(files[0]) || starts_with_header_record(files[0])) {
        a.map_file = files[0];
    } else {
        a.image_file = files[0];
    }
    return a;
}

std::string viewer_usage() {
    return "usage: mirelt95 [FILE.mxt | IMAGE]\n"
           "Shows how the clusters of a FAT drive are allocated.\n"
           "\n"
           "  FILE.mxt   load this cluster map at once\n"
           "  IMAGE      add this disk image to the drives and select it, ready to scan\n"
           "  --help     print this text and exit\n"
           "  --version  print the version and exit\n";
}

std::string viewer_version() {
    return "Mirelt95 1.3\n";
}

}  // namespace mirelt
