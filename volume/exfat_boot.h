#pragma once

// The layout of an exFAT volume as its boot region gives it, checked for sense and by the
// region's checksum; the backup region stands in for a damaged main one.

#include <cstdint>
#include <span>
#include <string>

#include "volume/block_source.h"

namespace mirelt {

struct ExfatGeometry {
    std::uint32_t bytes_per_sector = 0;
    std::uint32_t sectors_per_cluster = 0;
    std::uint64_t volume_sectors = 0;
    std::uint32_t fat_offset = 0;  // sectors
    std::uint32_t fat_length = 0;  // sectors of one FAT
    std::uint32_t fat_count = 1;
    std::uint32_t heap_offset = 0;  // sectors
    std::uint32_t cluster_count = 0;
    std::uint32_t root_cluster = 0;
    std::uint16_t volume_flags = 0;

    std::uint32_t cluster_bytes() const { return bytes_per_sector * sectors_per_cluster; }
    std::uint32_t max_cluster() const { return cluster_count + 1; }
    std::uint64_t fat_bytes_offset() const { return std::uint64_t{fat_offset} * bytes_per_sector; }
    std::uint64_t heap_bytes_offset() const {
        return std::uint64_t{heap_offset} * bytes_per_sector;
    }
    std::uint64_t cluster_offset(std::uint32_t cluster) const {
        return heap_bytes_offset() + std::uint64_t{cluster - 2} * cluster_bytes();
    }
    std::uint64_t volume_bytes() const { return volume_sectors * bytes_per_sector; }
};

// Whether a boot sector names its filesystem exFAT.
bool names_exfat(std::span<const std::uint8_t> sector);

// The boot sector's figures (at least 512 bytes). Throws ScanError with the reason when
// they do not describe a usable exFAT volume.
ExfatGeometry parse_exfat_boot_sector(std::span<const std::uint8_t> sector);

// The checksum of a boot region's first 11 sectors (the volume flags and the percent in
// use left out), which its 12th sector repeats.
std::uint32_t exfat_boot_checksum(std::span<const std::uint8_t> eleven_sectors);

struct ExfatBoot {
    ExfatGeometry geometry;
    std::string warning;  // what was wrong with the main region, when anything was
};

// The main boot region, or the backup when the main one fails its checks or its checksum.
// Throws ScanError when neither can be used.
ExfatBoot read_exfat_boot(BlockSource& volume);

}  // namespace mirelt
