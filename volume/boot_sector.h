#pragma once

// The layout of a FAT volume as its boot sector gives it, checked for sense.

#include <cstdint>
#include <span>
#include <string>

namespace mirelt {

enum class FatType { fat12, fat16, fat32 };

struct FatGeometry {
    FatType type = FatType::fat12;
    std::uint32_t bytes_per_sector = 0;
    std::uint32_t sectors_per_cluster = 0;
    std::uint32_t reserved_sectors = 0;
    std::uint32_t fat_count = 0;
    std::uint32_t fat_sectors = 0;   // one FAT
    std::uint32_t root_entries = 0;  // FAT12/16 fixed root directory
    std::uint32_t root_sectors = 0;
    std::uint64_t total_sectors = 0;
    std::uint32_t data_clusters = 0;  // clusters 2 to data_clusters + 1
    std::uint32_t root_cluster = 0;   // FAT32
    std::string label;                // from the boot sector, blanks trimmed; may be empty

    std::uint32_t cluster_bytes() const { return bytes_per_sector * sectors_per_cluster; }
    std::uint64_t fat_offset(std::uint32_t copy) const {
        return (std::uint64_t{reserved_sectors} + std::uint64_t{copy} * fat_sectors) *
               bytes_per_sector;
    }
    std::uint64_t root_offset() const { return fat_offset(fat_count); }
    std::uint64_t data_offset() const {
        return root_offset() + std::uint64_t{root_sectors} * bytes_per_sector;
    }
    std::uint64_t cluster_offset(std::uint32_t cluster) const {
        return data_offset() + std::uint64_t{cluster - 2} * cluster_bytes();
    }
    std::uint64_t volume_bytes() const { return total_sectors * bytes_per_sector; }
    int fat_bits() const { return type == FatType::fat12 ? 12 : type == FatType::fat16 ? 16 : 32; }
};

const char* fat_type_name(FatType type);

// The first sector of the volume (at least 512 bytes). Throws ScanError with the reason
// when it does not describe a usable FAT volume.
FatGeometry parse_boot_sector(std::span<const std::uint8_t> sector);

}  // namespace mirelt
