#pragma once

// The drives the viewer and the scanner know: letters bound to FAT volumes, taken from
// mtools configuration files, the viewer's own file of added images, the FAT filesystems
// mounted on the machine and the FAT block devices a system service (UDisks2) lists.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mtools_config.h"
#include "platform/result.h"

namespace mirelt {

// Where a drive's entry came from. The scanner finds configured and mounted drives by
// their letters itself; the others the viewer hands to it open. A map-only drive stands
// for the drive of a loaded map that the machine does not have: there is nothing to scan.
enum class DriveOrigin { configured, added, mounted, listed, map_only };

struct Drive {
    char letter = 0;           // upper case, 'A' to 'Z'
    std::string file;          // image file or block device
    int partition = 0;         // MBR primary partition 1 to 4, 0 for none
    std::uint64_t offset = 0;  // byte offset of the volume in the file
    std::string mount_point;   // where it is mounted, if it came from the mount table
    std::string label;         // text for the drive list
    // The block device's object on the system bus when UDisks2 lists it: the way in for a
    // user who cannot open the device file.
    std::string udisks_object;
    // What tells listed devices apart: their size in bytes and node ("sdb1"), and the
    // volume's UUID, by which a device keeps its letter.
    std::uint64_t size = 0;
    std::string node;
    std::string uuid;
    DriveOrigin origin = DriveOrigin::configured;

    std::string designator() const { return std::string(1, letter) + ":"; }
};

struct DriveSources {
    // mtools configuration files, in order. As in mtools, the lines of one file for a
    // letter are alternatives (the first whose file exists is the drive), and a later
    // file's lines for a letter replace an earlier file's. Missing files are skipped.
    std::vector<std::string> config_files;
    // A mount table in /proc/self/mounts format; empty for none.
    std::string mounts_file;
    // The images added in the viewer (mtools syntax), read after config_files; empty
    // for none.
    std::string added_file = {};
    // Block devices listed by a system service, in its order, with file, label and
    // udisks_object set (letters are given here). One that is the file of a configured or
    // added drive only marks that drive with its object; a mounted one is lettered as a
    // listed device, with its mount point.
    std::vector<Drive> listed = {};
};

// $XDG_CONFIG_HOME/mirelt95/drives.conf, or ~/.config/mirelt95/drives.conf when that is
// unset or not absolute (home from the password database).
std::string added_drives_file();

// /etc/mtools.conf, the user's ~/.mtoolsrc (home from the password database), then
// mtools.conf in the program directory; added images from added_drives_file(); mounts
// from /proc/self/mounts.
DriveSources default_drive_sources(const std::string& app_dir);

// Drives sorted by letter; only those whose file exists (a listed device is taken as the
// service gives it). Mounts, then listed devices, take the free letters from C: on. A
// listed device that the added file remembers (by UUID and size) gets its letter again
// while that letter is free; the others take free letters that no remembered device has
// had, and those only when no other is left.
// faults, when given, receives the drive lines that name a letter but cannot be used.
std::vector<Drive> build_drive_table(const DriveSources& sources,
                                     std::vector<DriveLineFault>* faults = nullptr);

// Builds the table of sources; build_drive_table by default, a stand-in in tests.
using DriveTableBuilder = std::function<std::vector<Drive>(const DriveSources&)>;

// True for a letter (A to Z, either case) followed by a colon.
bool is_drive_designator(std::string_view text);

// Remembers in `conf` (the added file) the letter of each listed device of the table
// with a UUID that it does not remember yet.
Result<> remember_device_letters(const std::string& conf, const std::vector<Drive>& drives);

// Case-insensitive lookup by "x:" or "x"; nullptr when absent.
const Drive* find_drive(const std::vector<Drive>& drives, std::string_view designator);

// The first letter from C: that no drive of the table has; 0 when none is left.
char next_free_letter(const std::vector<Drive>& drives);

}  // namespace mirelt
