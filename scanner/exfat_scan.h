#pragma once

// Scans one exFAT volume into the same cluster map as a FAT volume's.

#include <ostream>
#include <string_view>

#include "scanner/map_writer.h"
#include "scanner/volume_scan.h"
#include "volume/block_source.h"

namespace mirelt {

// Whether the volume's first sector names exFAT (it is then read as exFAT or refused).
bool holds_exfat(BlockSource& volume);

// As scan_volume, for an exFAT volume. The summary's geometry has the sector, cluster and
// cluster count figures.
ScanSummary scan_exfat_volume(BlockSource& volume, std::string_view drive_spec,
                              const ScanOptions& options, MapWriter& map, std::ostream& out,
                              std::ostream& warn);

// scan_exfat_volume or scan_volume, as the volume's boot sector names it.
ScanSummary scan_any_volume(BlockSource& volume, std::string_view drive_spec,
                            const ScanOptions& options, MapWriter& map, std::ostream& out,
                            std::ostream& warn);

}  // namespace mirelt
