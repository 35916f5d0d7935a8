#pragma once

// The tables of an exFAT volume: its FAT (32-bit entries, all bits used), its allocation
// bitmap (which says what is free; the FAT does not) and its up-case table (for the name
// hashes).

#include <cstdint>
#include <span>
#include <vector>

#include "scanner/fat_table.h"
#include "volume/block_source.h"
#include "volume/exfat_boot.h"

namespace mirelt {

class ExfatFat {
  public:
    // The first FAT's entries 0 to cluster_count + 1, mapped in place or read; what lies
    // past the end of the source reads as 0.
    static ExfatFat read(BlockSource& volume, const ExfatGeometry& geometry);

    std::uint32_t entry(std::uint32_t cluster) const {
        std::size_t at = std::size_t{cluster} * 4;
        if (at + 4 > bytes_.size()) return 0;
        const std::uint8_t* p = bytes_.data() + at;
        return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
               (std::uint32_t{p[3]} << 24);
    }
    FatValue classify(std::uint32_t value) const {
        if (value == 0) return FatValue::free;
        if (value >= 2 && value <= max_cluster_) return FatValue::next;
        if (value >= 0xFFFFFFF8u) return FatValue::end;
        if (value == 0xFFFFFFF7u) return FatValue::bad;
        if (value == 1 || value >= 0xFFFFFFF0u) return FatValue::reserved;
        return FatValue::out_of_range;
    }
    std::uint32_t max_cluster() const { return max_cluster_; }

  private:
    MappedRange mapping_;
    std::vector<std::uint8_t> copy_;
    std::span<const std::uint8_t> bytes_;
    std::uint32_t max_cluster_ = 1;
};

class AllocationBitmap {
  public:
    AllocationBitmap() = default;
    // One bit per cluster from cluster 2, in bytes as read (missing bytes are 0: free).
    AllocationBitmap(std::vector<std::uint8_t> bits, std::uint32_t cluster_count);

    bool allocated(std::uint32_t cluster) const {
        std::uint32_t i = cluster - 2;
        return (bits_[i >> 3] >> (i & 7)) & 1;
    }
    std::uint32_t free_clusters() const { return free_; }

  private:
    std::vector<std::uint8_t> bits_;
    std::uint32_t free_ = 0;
};

class UpcaseTable {
  public:
    // Every character its own capital, until a table is read.
    UpcaseTable();
    // The table's bytes as stored: 16-bit capitals, a run of characters that are their own
    // given as 0xFFFF and the run's length.
    explicit UpcaseTable(std::span<const std::uint8_t> stored);

    std::uint16_t upper(std::uint16_t c) const { return map_[c]; }
    // The hash that a stream extension entry keeps of its name.
    std::uint16_t name_hash(std::span<const std::uint16_t> name) const;

  private:
    std::vector<std::uint16_t> map_;
};

// The checksum of a table's bytes as an up-case table entry keeps it.
std::uint32_t exfat_table_checksum(std::span<const std::uint8_t> bytes);

}  // namespace mirelt
