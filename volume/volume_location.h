#pragma once

// Finds a drive's volume inside its file: after a byte offset, or as an MBR primary
// partition, the way mtools reads offset= and partition=.

#include <cstdint>
#include <string>

#include "volume/block_source.h"

namespace mirelt {

struct VolumeExtent {
    std::uint64_t start = 0;
    std::uint64_t length = 0;  // may reach past the end of a truncated file
};

struct FoundVolume {
    int partition = 0;  // 0 when the volume starts the file, else 1
    VolumeExtent extent;
};

// partition 0 for none, else 1 to 4. Throws ScanError for a missing or unusable partition.
VolumeExtent locate_volume(BlockSource& file, std::uint64_t offset, int partition);

// The volume of a disk image or device named without a partition: at its start when a
// FAT or exFAT boot sector stands there, otherwise partition 1 of its MBR partition table
// (or the first basic data partition of a GUID partition table) when that is one. Throws ScanError
// with the boot sector check's reason for the start.
FoundVolume find_volume(BlockSource& file);

// find_volume on a file opened for it, as the scanner opens a drive's file.
FoundVolume find_volume_in_file(const std::string& path);

}  // namespace mirelt
