/*
 * Turns the first 512 bytes of a volume into a FatGeometry, or throws ScanError with the first
 * reason it meets. The steps share one geometry passed by reference and run in a fixed order:
 * fields are copied raw, the units are checked before anything divides by them, and the sector
 * counts then settle the FAT type. Only with the type known can the layout be checked and the
 * label found. Nothing here compares the volume's size with that of its source.
 */
#include "volume/boot_sector.h"

#include <string>

#include "volume/little_endian.h"
#include "volume/scan_error.h"

namespace mirelt {
namespace {

bool power_of_two(std::uint32_t v) {
    // Clearing the lowest set bit leaves 0 only when there was one: 512 & 511 is 0, but 768 & 767
    // is 512. Zero would pass that test, so it is ruled out first.
    return v != 0 && (v & (v - 1)) == 0;
}

[[noreturn]] void refuse(const std::string& why) {
    throw ScanError("not a FAT volume: " + why);
}

}  // namespace

const char* fat_type_name(FatType type) {
    switch (type) {
        case FatType::fat12:
            return "FAT12";
        case FatType::fat16:
            return "FAT16";
        case FatType::fat32:
            return "FAT32";
    }
    return "FAT";
}

namespace {

// The fields of the BIOS parameter block as they stand, before any check.
struct RawFields {
    std::uint32_t total16 = 0;
    // Zero sends lay_out to the 32-bit FAT size instead, and check_type_layout insists on zero for
    // FAT32.
    std::uint32_t fat16_sectors = 0;
    std::uint32_t total32 = 0;
};

RawFields read_fields(const std::uint8_t* b, FatGeometry& g) {
    g.bytes_per_sector = le16(b + 11);
    g.sectors_per_cluster = b[13];
    g.reserved_sectors = le16(b + 14);
    g.fat_count = b[16];
    g.root_entries = le16(b + 17);
    return {le16(b + 19), le16(b + 22), le32(b + 32)};
}

// Must run before lay_out, which divides by both units. The limits also keep a cluster at 4096 *
// 128 bytes at most, so cluster_bytes() fits 32 bits.
void check_units(const FatGeometry& g) {
    if (!power_of_two(g.bytes_per_sector) || g.bytes_per_sector < 512 ||
        g.bytes_per_sector > 4096) {
        refuse("bytes per sector " + std::to_string(g.bytes_per_sector) +
               " is not a power of two from 512 to 4096");
    }
    if (!power_of_two(g.sectors_per_cluster) || g.sectors_per_cluster > 128) {
        refuse("sectors per cluster " + std::to_string(g.sectors_per_cluster) +
               " is not a power of two up to 128");
    }
    if (g.reserved_sectors < 1) refuse("no reserved sectors");
    if (g.fat_count < 1) refuse("no FAT");
}

// Sector counts, the data cluster count and the FAT type that follows from it.
void lay_out(const std::uint8_t* b, const RawFields& raw, FatGeometry& g) {
    g.total_sectors = raw.total16 != 0 ? raw.total16 : raw.total32;
    if (g.total_sectors == 0) refuse("total sector count is 0");
    g.fat_sectors = raw.fat16_sectors != 0 ? raw.fat16_sectors : le32(b + 36);
    if (g.fat_sectors == 0) refuse("FAT size is 0");
    // Rounds up to whole sectors at 32 bytes an entry: 20 entries of 640 bytes take 2 sectors of
    // 512. No entries give 0 sectors, as FAT32 needs.
    g.root_sectors = (g.root_entries * 32 + g.bytes_per_sector - 1) / g.bytes_per_sector;

    // Summed in 64 bits, since the FAT count times a 32-bit FAT size can overflow 32. The test
    // below keeps the later subtraction from wrapping.
    std::uint64_t meta = std::uint64_t{g.reserved_sectors} +
                         std::uint64_t{g.fat_count} * g.fat_sectors + g.root_sectors;
    if (meta >= g.total_sectors) {
        refuse("the FATs and root directory (" + std::to_string(meta) +
               " sectors) do not fit the volume (" + std::to_string(g.total_sectors) + " sectors)");
    }
    std::uint64_t clusters = (g.total_sectors - meta) / g.sectors_per_cluster;
    if (clusters == 0) refuse("no data clusters");
    // Keeps the highest cluster number, clusters + 1, below 0x0FFFFFF7, the bad cluster mark of
    // FAT32.
    if (clusters > 0x0FFFFFF5) refuse("too many clusters (" + std::to_string(clusters) + ")");
    g.data_clusters = static_cast<std::uint32_t>(clusters);
    // The cluster count alone decides: 4084 is FAT12, 4085 and 65524 are FAT16, 65525 is FAT32.
    g.type = clusters < 4085 ? FatType::fat12 : clusters < 65525 ? FatType::fat16 : FatType::fat32;

    // Needs g.type, which fat_bits() reads. A FAT12 table of 9 sectors of 512 bytes holds 36864 /
    // 12 = 3072 entries; two of them belong to no cluster, because numbering starts at 2.
    std::uint64_t fat_entries = std::uint64_t{g.fat_sectors} * g.bytes_per_sector * 8 /
                                static_cast<std::uint64_t>(g.fat_bits());
    if (fat_entries < clusters + 2) {
        refuse("the FAT (" + std::to_string(fat_entries) + " entries) cannot hold all " +
               std::to_string(clusters) + " data clusters");
    }
}

// Checks that the layout fits the type and returns where the label is, if anywhere.
const std::uint8_t* check_type_layout(const std::uint8_t* b, const RawFields& raw, FatGeometry& g) {
    if (g.type == FatType::fat32) {
        if (raw.fat16_sectors != 0 || g.root_entries != 0) {
            refuse(std::to_string(g.data_clusters) +
                   " clusters make it FAT32, but the boot sector has a FAT12/16 layout");
        }
        g.root_cluster = le32(b + 44);
        if (g.root_cluster < 2 || g.root_cluster > std::uint64_t{g.data_clusters} + 1) {
            refuse("FAT32 root directory cluster " + std::to_string(g.root_cluster) +
                   " is out of range");
        }
        // The byte 0x29 says that a serial number and label follow; without it those bytes mean
        // nothing. FAT12/16 keeps the same group 28 bytes earlier.
        return b[66] == 0x29 ? b + 71 : nullptr;
    }
    if (g.root_entries == 0) {
        refuse(std::to_string(g.data_clusters) + " clusters make it " + fat_type_name(g.type) +
               ", but the boot sector has no root directory (a FAT32 layout)");
    }
    return b[38] == 0x29 ? b + 43 : nullptr;
}

std::string read_label(const std::uint8_t* label) {
    if (!label) return {};
    // The field has no terminating zero, so its length is given. Trimming comes before the
    // comparison below, which lets a blank-padded NO NAME count as no label.
    std::string text(reinterpret_cast<const char*>(label), 11);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text == "NO NAME" ? std::string() : text;
}

}  // namespace

FatGeometry parse_boot_sector(std::span<const std::uint8_t> sector) {
    if (sector.size() < 512) refuse("shorter than one sector");
    const std::uint8_t* b = sector.data();
    FatGeometry g;
    RawFields raw = read_fields(b, g);
    check_units(g);
    lay_out(b, raw, g);
    g.label = read_label(check_type_layout(b, raw, g));
    return g;
}

}  // namespace mirelt
