/*
 * Turns the dialog's choices into the scanner's argument vector and a printable form of it.
 * cmd_line is derived from argv, so whatever appends an argument rebuilds the line.
 * scanner_command fills the struct first; the two functions that add descriptors then extend it.
 */
#include "launch/scanner_command.h"

#include <algorithm>

namespace mirelt {

std::int16_t scan_opts(bool check1, bool check2, bool check3) {
    // Each box has its own bit, so the sum keeps them apart: check1 and check3 give 1 + 4 = 5,
    // none gives 0.
    return static_cast<std::int16_t>((check1 ? 1 : 0) + (check2 ? 2 : 0) + (check3 ? 4 : 0));
}

std::string scan_map_path(const std::string& dir, const std::string& cur_drive) {
    return dir + "/Mirelt_" + cur_drive.substr(0, 1) + ".mxt";
}

ScannerCommand scanner_command(const std::string& app_dir, const std::string& cur_drive,
                               std::int16_t opts, const std::string& map_dir) {
    ScannerCommand cmd;
    cmd.map_path = scan_map_path(map_dir.empty() ? app_dir : map_dir, cur_drive);
    cmd.argv = {app_dir + "/mirelt7", cur_drive, std::to_string(opts), cmd.map_path};
    cmd.drive = cur_drive;
    cmd.cmd_line = command_line(cmd.argv);
    return cmd;
}

std::string command_line(const std::vector<std::string>& argv) {
    std::string line;
    for (const std::string& arg : argv) {
        if (!line.empty()) line += ' ';
        line += shell_quote(arg);
    }
    return line;
}

void add_device_fd(ScannerCommand& cmd, int fd) {
    cmd.argv.push_back("--device-fd");
    cmd.argv.push_back(std::to_string(fd));
    cmd.cmd_line = command_line(cmd.argv);
}

void add_progress_fd(ScannerCommand& cmd, int fd) {
    cmd.argv.push_back("--progress-fd");
    cmd.argv.push_back(std::to_string(fd));
    cmd.cmd_line = command_line(cmd.argv);
    cmd.progress = true;
}

std::string shell_quote(std::string_view word) {
    auto bare = [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("@%+:,./_-").find(static_cast<char>(c)) != std::string_view::npos;
    };
    // all_of holds for an empty word, which must still come out as '' to remain an argument.
    if (!word.empty() && std::all_of(word.begin(), word.end(), bare)) return std::string(word);
    std::string quoted = "'";
    for (char c : word) {
        // A single quote cannot stand inside single quotes, so it closes them, adds an escaped
        // quote and reopens: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

}  // namespace mirelt
