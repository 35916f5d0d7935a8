#pragma once

// The first FAT of a volume, held as read from the disk and decoded on demand.

#include <cstdint>
#include <span>
#include <vector>

#include "volume/block_source.h"
#include "volume/boot_sector.h"

namespace mirelt {

enum class FatValue { free, next, end, bad, reserved, out_of_range };

// Entry `index` of a FAT stretch that starts with entry 0 (FAT32's top 4 bits masked);
// entries past the end of the stretch read as 0.
inline std::uint32_t decode_fat_entry(std::span<const std::uint8_t> fat, int bits,
                                      std::uint32_t index) {
    const std::uint8_t* p = fat.data();
    if (bits == 32) {
        std::size_t at = std::size_t{index} * 4;
        if (at + 4 > fat.size()) return 0;
        return (p[at] | (std::uint32_t{p[at + 1]} << 8) | (std::uint32_t{p[at + 2]} << 16) |
                (std::uint32_t{p[at + 3]} << 24)) &
               0x0FFFFFFF;
    }
    if (bits == 16) {
        std::size_t at = std::size_t{index} * 2;
        if (at + 2 > fat.size()) return 0;
        return p[at] | (std::uint32_t{p[at + 1]} << 8);
    }
    std::size_t at = std::size_t{index} + index / 2;
    if (at + 2 > fat.size()) return 0;
    std::uint32_t pair = p[at] | (std::uint32_t{p[at + 1]} << 8);
    return index & 1 ? pair >> 4 : pair & 0xFFF;
}

// Clusters whose entries differ between two FAT copies, and the first of them.
struct FatDifference {
    std::uint32_t count = 0;
    std::uint32_t first = 0;
};

// What a pass over the FAT, or over a slice of it, finds.
struct FatSurvey {
    std::uint32_t free = 0;    // entries 2 to data_clusters + 1 that are 0
    FatDifference difference;  // from the second copy, when there is one

    // Adds what the next slice found.
    void add(const FatSurvey& next) {
        free += next.free;
        if (difference.count == 0) difference.first = next.difference.first;
        difference.count += next.difference.count;
    }
};

// Of a piece of a FAT32: its free entries, and whether a copy holds the same entries.
struct Fat32Survey {
    std::uint32_t free = 0;
    bool same = true;
};

class FatTable {
  public:
    // The part of the first FAT that covers clusters 0 to data_clusters + 1: mapped in
    // place where the source allows, else read in one read. What lies past the end of the
    // source reads as 0 (free).
    static FatTable read(BlockSource& volume, const FatGeometry& geometry);

    std::uint32_t entry(std::uint32_t cluster) const {
        return decode_fat_entry(bytes_, bits_, cluster);
    }

    // What an entry value means for a chain.
    FatValue classify(std::uint32_t value) const {
        if (value == 0) return FatValue::free;
        if (value >= 2 && value <= max_cluster_) return FatValue::next;
        if (value >= end_min_) return FatValue::end;
        if (value == end_min_ - 1) return FatValue::bad;
        if (value >= end_min_ - 8 || value == 1) return FatValue::reserved;
        return FatValue::out_of_range;
    }

    // Counts the free entries and, when the volume has a second FAT, compares it with
    // this one, in one pass over both. The FAT may be cut into slices of whole pieces,
    // survey_slices() of them at most; slice k of n is surveyed by survey(..., k, n), and the
    // slices' findings added in order make the whole FAT's. Only reads this table and the source,
    // so slices may be surveyed at once, and beside a walk of the table.
    unsigned survey_slices() const;
    FatSurvey survey(BlockSource& volume, const FatGeometry& geometry, unsigned slice = 0,
                     unsigned slices = 1) const;

    std::uint32_t max_cluster() const { return max_cluster_; }
    // Whether the FAT is read in place through a mapping (else it was read into memory).
    bool mapped() const { return !mapping_.empty(); }

  private:
    // Of the FAT32 entries of a piece of this FAT that starts at byte `at`, from 2 to the last
    // cluster: how many are free, and whether the same piece of a copy (as long) differs.
    Fat32Survey survey_fat32(std::span<const std::uint8_t> mine, std::span<const std::uint8_t> copy,
                             std::size_t at) const;
    // Counts the entries that differ between a piece of this FAT and the same of a copy.
    void compare_piece(std::span<const std::uint8_t> mine, std::span<const std::uint8_t> copy,
                       std::size_t at, FatDifference& d) const;

    MappedRange mapping_;
    std::vector<std::uint8_t> copy_;  // the plain reading, when the FAT is not mapped
    std::span<const std::uint8_t> bytes_;
    int bits_ = 12;
    std::uint32_t max_cluster_ = 1;
    std::uint32_t end_min_ = 0xFF8;
    std::size_t needed_ = 0;
    bool from_disk_ = false;  // most of it was not in memory when mapped
};

}  // namespace mirelt
