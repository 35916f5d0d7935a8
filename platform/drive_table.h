#pragma once

// The drives the viewer and the scanner know: letters bound to FAT volumes, taken from
// mtools configuration files and from the FAT filesystems mounted on the machine.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mtools_config.h"

namespace mirelt {

struct Drive {
    char letter = 0;           // upper case, 'A' to 'Z'
    std::string file;          // image file or block device
    int partition = 0;         // MBR primary partition 1 to 4, 0 for none
    std::uint64_t offset = 0;  // byte offset of the volume in the file
    std::string mount_point;   // where it is mounted, if it came from the mount table
    std::string label;         // text for the drive list

    std::string designator() const { return std::string(1, letter) + ":"; }
};

struct DriveSources {
    // mtools configuration files, in order. As in mtools, the lines of one file for a
    // letter are alternatives (the first whose file exists is the drive), and a later
    // file's lines for a letter replace an earlier file's. Missing files are skipped.
    std::vector<std::string> config_files;
    // A mount table in /proc/self/mounts format; empty for none.
    std::string mounts_file;
};

// /etc/mtools.conf, the user's ~/.mtoolsrc (home from the password database), then
// mtools.conf in the program directory; mounts from /proc/self/mounts.
DriveSources default_drive_sources(const std::string& app_dir);

// Drives sorted by letter; only those whose file exists. faults, when given, receives the
// drive lines that name a letter but cannot be used.
std::vector<Drive> build_drive_table(const DriveSources& sources,
                                     std::vector<DriveLineFault>* faults = nullptr);

// Case-insensitive lookup by "x:" or "x"; nullptr when absent.
const Drive* find_drive(const std::vector<Drive>& drives, std::string_view designator);

}  // namespace mirelt
