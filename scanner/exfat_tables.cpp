/*
 * Loads an exFAT volume's FAT, allocation bitmap and up-case table, and computes the name hash and
 * the table checksum. The bitmap and the up-case map are brought to full size when built, while
 * the FAT answers 0 past its end. Short input therefore needs no error path in the callers.
 */
#include "scanner/exfat_tables.h"

#include <algorithm>
#include <bit>
#include <numeric>

#include "volume/little_endian.h"

namespace mirelt {

ExfatFat ExfatFat::read(BlockSource& volume, const ExfatGeometry& g) {
    ExfatFat t;
    t.max_cluster_ = g.max_cluster();
    const std::uint64_t needed = (std::uint64_t{g.cluster_count} + 2) * 4;
    const std::uint64_t start = g.fat_bytes_offset();
    if (start + needed <= volume.size()) {
        t.mapping_ = volume.map(start, static_cast<std::size_t>(needed));
    }
    if (!t.mapping_.empty()) {
        t.bytes_ = t.mapping_.bytes();
        return t;
    }
    // No more than the source holds: a damaged boot sector may claim a FAT of gigabytes.
    const std::uint64_t present = volume.size() > start ? volume.size() - start : 0;
    t.copy_.resize(static_cast<std::size_t>(std::min(needed, present)));
    t.copy_.resize(volume.read(start, t.copy_));
    // bytes_ views copy_, so it is set after the last resize, which cuts the copy to what was
    // really read.
    t.bytes_ = t.copy_;
    return t;
}

AllocationBitmap::AllocationBitmap(std::vector<std::uint8_t> bits, std::uint32_t cluster_count)
    : bits_(std::move(bits)) {
    // 10 clusters take 2 bytes, and the mask below keeps the 2 low bits of the second.
    const std::size_t whole = (std::size_t{cluster_count} + 7) / 8;
    bits_.resize(whole, 0);
    // Bits past the last cluster are no clusters.
    if (cluster_count % 8 != 0)
        bits_.back() &= static_cast<std::uint8_t>((1u << (cluster_count % 8)) - 1);
    std::uint64_t used = 0;
    for (std::uint8_t b : bits_) used += std::popcount(b);
    free_ = static_cast<std::uint32_t>(cluster_count - used);
}

UpcaseTable::UpcaseTable() : map_(65536) {
    std::iota(map_.begin(), map_.end(), std::uint16_t{0});
}

UpcaseTable::UpcaseTable(std::span<const std::uint8_t> stored) : UpcaseTable() {
    std::size_t c = 0;
    for (std::size_t at = 0; at + 2 <= stored.size() && c < map_.size(); at += 2) {
        std::uint16_t v = le16(stored.data() + at);
        // 0xFFFF, 0x0061 at the start skips 97 characters, so the next value is the capital of
        // 0x61. A 0xFFFF with no word after it is stored as a plain value.
        if (v == 0xFFFF && at + 4 <= stored.size()) {
            at += 2;
            c += le16(stored.data() + at);  // these stay their own capitals
            continue;
        }
        map_[c++] = v;
    }
}

// Hashes the capitals, low byte first, rotating the sum right by one bit before each byte is
// added.
std::uint16_t UpcaseTable::name_hash(std::span<const std::uint16_t> name) const {
    std::uint16_t hash = 0;
    auto add = [&](std::uint8_t byte) {
        hash = static_cast<std::uint16_t>(((hash & 1) ? 0x8000 : 0) + (hash >> 1) + byte);
    };
    for (std::uint16_t c : name) {
        std::uint16_t u = upper(c);
        add(static_cast<std::uint8_t>(u & 0xFF));
        add(static_cast<std::uint8_t>(u >> 8));
    }
    return hash;
}

std::uint32_t exfat_table_checksum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    // The same rotation in 32 bits: the bytes 1 and 2 give 1, then 0x80000000 + 0 + 2 =
    // 0x80000002.
    for (std::uint8_t b : bytes) sum = ((sum & 1) ? 0x80000000u : 0u) + (sum >> 1) + b;
    return sum;
}

}  // namespace mirelt
