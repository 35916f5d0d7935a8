#pragma once

// A disk image the user drops on the window or names on the command line becomes a
// drive: checked as the scanner checks a volume (partition 1 found when the image has a
// partition table and no FAT at its start), given the next free letter, and kept in the
// file of added drives for later runs.

#include <string>
#include <vector>

#include "platform/drive_table.h"
#include "platform/result.h"

namespace mirelt {

struct ImageAddition {
    std::string file;    // the image's absolute path, the drive's file
    char letter = 0;     // the drive's letter
    bool known = false;  // the table had the image already: nothing was written
};

// `conf`: the file of added drives (drives.conf). A failure's message, for the message
// box, names the image and why nothing was added.
Result<ImageAddition> add_image_drive(const std::string& path, const std::vector<Drive>& drives,
                                      const std::string& conf);

// The drive of the table whose file is `file` (under any name); nullptr when none is.
const Drive* drive_of_file(const std::vector<Drive>& drives, const std::string& file);

// True for a cluster map file's name (".mxt" in any case), which is loaded, not added.
bool is_map_file_name(const std::string& path);

}  // namespace mirelt
