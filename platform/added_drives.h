#pragma once

// The viewer's own file of disk images the user added (drives.conf): mtools drive
// lines, one per image, read by the drive table after the mtools files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace mirelt {

// `drive g: file="/abs/path.img"` with " partition=1" when partition is 1. Empty when
// the path cannot stand in a line: not absolute, or holding a double quote or a line end.
std::string added_drive_line(char letter, const std::string& file, int partition);

// A block device's letter, kept in the file of added drives as
// `#device e: uuid=1234-ABCD size=67108864` (a comment to mtools).
struct RememberedDevice {
    char letter = 0;  // upper case
    std::string uuid;
    std::uint64_t size = 0;
};

// The line for a device; empty when its UUID cannot stand in one (empty, blanks, quotes).
std::string remembered_device_line(const RememberedDevice& device);

// The devices the text remembers, in text order; lines that do not read are skipped.
std::vector<RememberedDevice> parse_remembered_devices(std::string_view text);

// Those of a file; empty when it cannot be read.
std::vector<RememberedDevice> read_remembered_devices(const std::string& conf);

// Adds the line at the end of conf, creating its folder: the file is written whole and
// replaced at once, every line ended. A conf that is not a regular file (a FIFO, a device)
// is refused.
Result<> append_added_drive(const std::string& conf, const std::string& line);

}  // namespace mirelt
