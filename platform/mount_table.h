#pragma once

// Reads the FAT and exFAT filesystems of a mount table in /proc/self/mounts format.

#include <string>
#include <string_view>
#include <vector>

namespace mirelt {

struct FatMount {
    std::string device;
    std::string mount_point;
};

// Undoes the octal escapes (\040 for a blank, \011, \012, \134) of a mount table field.
std::string unescape_mount_field(std::string_view field);

// The vfat, msdos and exfat mounts of the table, and the fuseblk ones whose device's boot
// sector names exFAT, in table order; empty when it cannot be read.
std::vector<FatMount> read_fat_mounts(const std::string& path);

}  // namespace mirelt
