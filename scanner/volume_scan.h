#pragma once

// Scans one FAT volume and writes its cluster map.

#include <cstdint>
#include <ostream>
#include <string_view>

#include "scanner/map_writer.h"
#include "scanner/scan_progress.h"
#include "volume/block_source.h"
#include "volume/boot_sector.h"

namespace mirelt {

// The option bits of the command line.
struct ScanOptions {
    bool show_paths = false;   // 1
    bool show_chains = false;  // 2
    bool show_drive = false;   // 4
    // Kept up to date when set, for a reporter on another thread.
    ScanProgress* progress = nullptr;

    static ScanOptions from_bits(int bits) {
        return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
    }
};

struct ScanSummary {
    FatGeometry geometry;
    std::uint32_t free_clusters = 0;
    std::uint64_t entries = 0;
    std::uint64_t used_clusters = 0;  // distinct clusters the entries hold
    std::uint64_t warnings = 0;
};

// Reads the volume, writes the map (header and every entry, not finished), prints what
// the options ask for on out and each warning as one line on warn. Throws ScanError when
// the volume cannot be scanned at all.
ScanSummary scan_volume(BlockSource& volume, std::string_view drive_spec,
                        const ScanOptions& options, MapWriter& map, std::ostream& out,
                        std::ostream& warn);

}  // namespace mirelt
