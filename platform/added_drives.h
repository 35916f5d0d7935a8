#pragma once

// The viewer's own file of disk images the user added (drives.conf): mtools drive
// lines, one per image, read by the drive table after the mtools files.

#include <string>

namespace mirelt {

// `drive g: file="/abs/path.img"` with " partition=1" when partition is 1. Empty when
// the path cannot stand in a line: not absolute, or holding a double quote or a line end.
std::string added_drive_line(char letter, const std::string& file, int partition);

// Adds the line at the end of conf, creating its folder: the file is written whole and
// replaced at once, every line ended. Returns "" or why it failed; a conf that is not a
// regular file (a FIFO, a device) is refused.
std::string append_added_drive(const std::string& conf, const std::string& line);

}  // namespace mirelt
