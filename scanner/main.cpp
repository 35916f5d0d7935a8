#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "platform/drive_table.h"
#include "scanner/command_line.h"

namespace {

// The folder of this program: its mtools.conf names the portable install's drives.
std::string program_dir() {
    std::string path(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) return ".";
    path.resize(static_cast<std::size_t>(n));
    std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int main(int argc, char** argv) {
    // The map is what matters: a reader of the progress output that goes away must not
    // end the scan before the map is written.
    std::signal(SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio(false);
    std::vector<std::string> args(argv + 1, argv + argc);
    return mirelt::run_mirelt7(args, mirelt::default_drive_sources(program_dir()), std::cout,
                               std::cerr);
}
