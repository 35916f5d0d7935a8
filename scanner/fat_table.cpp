#include "scanner/fat_table.h"

#include <algorithm>
#include <cstring>

namespace mirelt {
namespace {

std::uint64_t fat_bytes_needed(const FatGeometry& g) {
    std::uint64_t entries = std::uint64_t{g.data_clusters} + 2;
    int bits = g.fat_bits();
    return bits == 12 ? (entries * 3 + 1) / 2 : entries * static_cast<std::uint64_t>(bits / 8);
}

}  // namespace

FatTable FatTable::read(BlockSource& volume, const FatGeometry& g) {
    FatTable t;
    t.bits_ = g.fat_bits();
    t.max_cluster_ = g.data_clusters + 1;
    t.end_min_ = t.bits_ == 12 ? 0xFF8 : t.bits_ == 16 ? 0xFFF8 : 0x0FFFFFF8;
    std::uint64_t needed = fat_bytes_needed(g);
    t.needed_ = static_cast<std::size_t>(needed);
    std::uint64_t start = g.fat_offset(0);
    // Never allocate for more than the source holds: a damaged boot sector may claim a FAT
    // of gigabytes on a small image.
    std::uint64_t present = volume.size() > start ? volume.size() - start : 0;
    t.bytes_.resize(static_cast<std::size_t>(std::min(needed, present)));
    t.bytes_.resize(volume.read(start, t.bytes_));
    return t;
}

std::uint32_t FatTable::count_free() const {
    const std::uint32_t last = max_cluster_;
    std::uint32_t free = 0;
    if (bits_ == 32) {
        // The hot case on large volumes: whole words, no bounds test per entry.
        std::uint64_t in_table =
            std::min<std::uint64_t>(std::uint64_t{last} + 1, bytes_.size() / 4);
        const std::uint8_t* p = bytes_.data();
        std::uint32_t c = 2;
        for (; c < in_table; ++c) {
            const std::uint8_t* e = p + std::size_t{c} * 4;
            free += (e[0] | e[1] | e[2] | (e[3] & 0x0F)) == 0;
        }
        return free + (last + 1 - c);
    }
    for (std::uint32_t c = 2; c <= last; ++c) free += entry(c) == 0;
    return free;
}

FatDifference FatTable::compare_with_copy(BlockSource& volume, const FatGeometry& g,
                                          std::uint32_t copy) const {
    FatDifference d;
    // A whole number of entries per piece (3 bytes hold two FAT12 entries).
    constexpr std::size_t piece_bytes = 3 * 4 * 16384;
    std::vector<std::uint8_t> piece;
    const std::uint64_t start = g.fat_offset(copy);
    // Past the end of the source both copies read as zeros: nothing to compare there.
    const std::size_t total = static_cast<std::size_t>(
        std::min<std::uint64_t>(needed_, volume.size() > start ? volume.size() - start : 0));
    for (std::size_t at = 0; at < total; at += piece_bytes) {
        std::size_t len = std::min(piece_bytes, total - at);
        piece.assign(len, 0);
        volume.read(start + at, piece);
        std::size_t mine = at < bytes_.size() ? std::min(len, bytes_.size() - at) : 0;
        if (mine == len && std::memcmp(piece.data(), bytes_.data() + at, len) == 0) continue;
        // Entries this piece covers, decoded from both copies; pieces start on an entry.
        std::uint64_t first_entry = at * 8 / static_cast<std::size_t>(bits_);
        std::uint64_t end_entry = (at + len) * 8 / static_cast<std::size_t>(bits_);
        for (std::uint64_t e = std::max<std::uint64_t>(first_entry, 2);
             e < end_entry && e <= max_cluster_; ++e) {
            auto c = static_cast<std::uint32_t>(e);
            if (entry(c) !=
                decode_fat_entry(piece, bits_, static_cast<std::uint32_t>(e - first_entry))) {
                if (d.count == 0) d.first = c;
                ++d.count;
            }
        }
    }
    return d;
}

}  // namespace mirelt
