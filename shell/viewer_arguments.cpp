/*
 * Sorts the command line into one action and at most one file, and holds the help and version
 * texts. The arguments are walked once: help and version return on the spot, while unknown options
 * and extra files are judged after the walk. A single file is then taken as a map or an image, by
 * its name first and its opening bytes second.
 */
#include "shell/viewer_arguments.h"

#include <unistd.h>

#include <cctype>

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
    // A file shorter than four bytes, or a failed read, counts as no map. The result is kept so
    // that the descriptor is closed before either return.
    const bool read = ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head);
    ::close(fd);
    if (!read) return false;
    return std::isdigit(static_cast<unsigned char>(head[0])) && head[1] == '/' && head[3] == ':';
}

ViewerArguments usage_error(std::string text) {
    ViewerArguments a;
    a.action = ViewerArguments::Action::usage_error;
    a.error = std::move(text);
    return a;
}

}  // namespace

ViewerArguments parse_viewer_arguments(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    std::string unknown;
    bool options_ended = false;
    for (const std::string& arg : args) {
        if (!options_ended && arg == "--") {
            options_ended = true;
        } else if (!options_ended && (arg == "--help" || arg == "-h")) {
            return {ViewerArguments::Action::help, {}, {}};
        } else if (!options_ended && arg == "--version") {
            return {ViewerArguments::Action::version, {}, {}};
        } else if (!options_ended && arg.size() > 1 && arg[0] == '-') {
            // Only the first unknown option is kept and the walk goes on, so "-x --help" still
            // gives the help. A lone "-" is taken as a file name.
            if (unknown.empty()) unknown = arg;
        } else {
            files.push_back(arg);
        }
    }
    if (!unknown.empty()) return usage_error("unknown option " + unknown);
    if (files.size() > 1) return usage_error("only one map file or disk image can be opened");
    ViewerArguments a;
    if (files.empty()) return a;
    // A name that passes the first test spares the header check. Everything else, a path that
    // cannot be opened included, becomes an image.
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
