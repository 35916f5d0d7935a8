#pragma once

// Finds a drive's volume inside its file: after a byte offset, or as an MBR primary
// partition, the way mtools reads offset= and partition=.

#include <cstdint>

#include "scanner/block_source.h"

namespace mirelt {

struct VolumeExtent {
    std::uint64_t start = 0;
    std::uint64_t length = 0;  // may reach past the end of a truncated file
};

// partition 0 for none, else 1 to 4. Throws ScanError for a missing or unusable partition.
VolumeExtent locate_volume(BlockSource& file, std::uint64_t offset, int partition);

}  // namespace mirelt
