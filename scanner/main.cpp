#include <csignal>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "platform/atomic_write.h"
#include "platform/drive_table.h"
#include "platform/program_dir.h"
#include "scanner/command_line.h"

int main(int argc, char** argv) {
    // The map is what matters: a reader of the progress output that goes away must not
    // end the scan before the map is written.
    std::signal(SIGPIPE, SIG_IGN);
    // A map beyond the file size limit fails its write (EFBIG) like a full disk does: one
    // line, and the older map kept.
    std::signal(SIGXFSZ, SIG_IGN);
    // Asked to stop (the viewer's cancel), the scan takes its temporary file with it.
    mirelt::remove_temp_file_on_termination();
    std::ios::sync_with_stdio(false);
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        // The program directory's mtools.conf names the portable install's drives.
        return mirelt::run_mirelt7(args, mirelt::default_drive_sources(mirelt::program_dir()),
                                   std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        // Before the scan has its own failure path (which says which drive).
        std::cout.flush();
        std::cerr << "mirelt7: out of memory\n";
        return 1;
    }
}
