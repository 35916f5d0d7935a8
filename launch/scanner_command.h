#pragma once

// What "実行" hands to the launcher: the scanner's argument vector, the file it is to
// write, and the same command as one shell-quoted line for diagnostics.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirelt {

struct ScannerCommand {
    std::vector<std::string> argv;  // app_dir/mirelt7, drive, opts, map_path
    std::string map_path;
    std::string cmd_line;   // never run through a shell
    std::string drive{};    // as the user chose it
    bool progress = false;  // the scanner writes progress lines to a pipe of the launch's
};

// 1 file names, 2 cluster chains, 4 drive parameters.
std::int16_t scan_opts(bool check1, bool check2, bool check3);

// dir + "/Mirelt_" + the first character of cur_drive as it is + ".mxt".
std::string scan_map_path(const std::string& dir, const std::string& cur_drive);

// cur_drive must not be empty. The scanner is always app_dir's; the map goes into
// map_dir (app_dir when empty).
ScannerCommand scanner_command(const std::string& app_dir, const std::string& cur_drive,
                               std::int16_t opts, const std::string& map_dir = {});

// Makes the scanner read the drive from the descriptor it inherits as `fd` rather than
// open the drive's file itself.
void add_device_fd(ScannerCommand& cmd, int fd);

// Makes the scanner write its progress lines to the descriptor it inherits as `fd`.
void add_progress_fd(ScannerCommand& cmd, int fd);

// The words of `argv`, each shell-quoted, joined by blanks.
std::string command_line(const std::vector<std::string>& argv);

// One word for a POSIX shell: left bare when it holds only characters no shell treats
// specially, otherwise in single quotes.
std::string shell_quote(std::string_view word);

}  // namespace mirelt
