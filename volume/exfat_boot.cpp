/*
 * Finds an exFAT volume's geometry in its main boot region or, failing that, in the backup. Each
 * candidate's first 512 bytes are parsed to learn the sector size, and only then can all 12
 * sectors be read and their checksum compared. A failed check is kept as text beside the geometry,
 * so that the search can go on and the final warning or error can quote it. The boot sector parser
 * also works alone, but then throws directly and leaves the checksum untested.
 */
#include "volume/exfat_boot.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "volume/little_endian.h"
#include "volume/scan_error.h"

namespace mirelt {
namespace {

// The region's sectors hold a repeated checksum; an empty string when it is right.
std::string region_fault(std::span<const std::uint8_t> region, std::uint32_t sector) {
    // With 512-byte sectors this sums bytes 0 to 5631 and compares the 128 copies that start at
    // byte 5632.
    const std::uint32_t sum = exfat_boot_checksum(region.subspan(0, std::size_t{11} * sector));
    const std::uint8_t* check = region.data() + std::size_t{11} * sector;
    for (std::uint32_t at = 0; at < sector; at += 4) {
        if (le32(check + at) != sum) return "its checksum does not match";
    }
    return {};
}

// read_region cuts off exactly this prefix, so each refusal in the parser must go through
// refuse().
constexpr std::string_view refusal = "not an exFAT volume: ";

[[noreturn]] void refuse(const std::string& why) {
    throw ScanError(std::string(refusal) + why);
}

struct Region {
    ExfatGeometry geometry;
    std::string fault;   // empty when the region is sound
    // Kept apart from fault: a region with sensible figures but a bad checksum can still serve as
    // a last resort.
    bool parsed = true;  // its boot sector's figures make sense
};

// The region at byte `at`, its sector size found from its own boot sector.
Region read_region(BlockSource& volume, std::uint64_t at) {
    Region r;
    std::vector<std::uint8_t> sector(512, 0);
    // 512 bytes are the smallest sector and hold each field the parser reads, so this works before
    // the sector size is known.
    if (volume.read(at, sector) < sector.size()) {
        r.fault = "it lies past the end of the volume";
        r.parsed = false;
        return r;
    }
    try {
        r.geometry = parse_exfat_boot_sector(sector);
    } catch (const ScanError& e) {
        // Leaves the bare reason, since read_exfat_boot puts it inside a longer message.
        r.fault = std::string(e.what()).substr(refusal.size());
        r.parsed = false;
        return r;
    }
    std::vector<std::uint8_t> region(std::size_t{12} * r.geometry.bytes_per_sector, 0);
    if (volume.read(at, region) < region.size()) {
        // parsed stays true here: the figures made sense, though the region is cut short.
        r.fault = "it lies past the end of the volume";
        return r;
    }
    r.fault = region_fault(region, r.geometry.bytes_per_sector);
    return r;
}

}  // namespace

bool names_exfat(std::span<const std::uint8_t> sector) {
    return sector.size() >= 11 &&
           std::string_view(reinterpret_cast<const char*>(sector.data()) + 3, 8) == "EXFAT   ";
}

ExfatGeometry parse_exfat_boot_sector(std::span<const std::uint8_t> sector) {
    if (sector.size() < 512) refuse("shorter than one sector");
    const std::uint8_t* b = sector.data();
    if (!names_exfat(sector)) refuse("its boot sector does not name exFAT");
    if (b[510] != 0x55 || b[511] != 0xAA) refuse("no boot signature");
    // A FAT volume keeps its parameter block in these bytes; exFAT requires them to be zero.
    if (std::any_of(b + 11, b + 64, [](std::uint8_t x) { return x != 0; })) {
        refuse("the BIOS parameter block is not zeroed");
    }
    const unsigned sector_shift = b[108], cluster_shift = b[109];
    if (sector_shift < 9 || sector_shift > 12) {
        refuse("bytes per sector shift " + std::to_string(sector_shift) + " is not 9 to 12");
    }
    // With a sector shift of at least 9, this also holds the cluster shift to 16, so the shifts
    // below stay within their types.
    if (sector_shift + cluster_shift > 25) {
        refuse("clusters of 2^" + std::to_string(sector_shift + cluster_shift) +
               " bytes are larger than 32 MiB");
    }
    ExfatGeometry g;
    g.bytes_per_sector = 1u << sector_shift;
    g.sectors_per_cluster = 1u << cluster_shift;
    g.volume_sectors = le64(b + 72);
    g.fat_offset = le32(b + 80);
    g.fat_length = le32(b + 84);
    g.heap_offset = le32(b + 88);
    g.cluster_count = le32(b + 92);
    g.root_cluster = le32(b + 96);
    g.volume_flags = le16(b + 106);
    g.fat_count = b[110];
    if (g.fat_count != 1 && g.fat_count != 2) {
        refuse(std::to_string(g.fat_count) + " FATs (1 or 2 are possible)");
    }
    // The main and backup regions take 12 sectors each.
    if (g.fat_offset < 24) refuse("the FAT starts inside the boot regions");
    const std::uint64_t fats_end = g.fat_offset + std::uint64_t{g.fat_length} * g.fat_count;
    if (g.heap_offset < fats_end) refuse("the cluster heap starts inside the FAT");
    if (g.cluster_count == 0) refuse("no clusters");
    // Keeps max_cluster() below the bad cluster mark 0xFFFFFFF7 and stops its + 1 from wrapping.
    if (g.cluster_count > 0xFFFFFFF5u) refuse("too many clusters");
    const std::uint64_t heap_end =
        g.heap_offset + (std::uint64_t{g.cluster_count} << cluster_shift);
    if (heap_end > g.volume_sectors) {
        refuse("the cluster heap (to sector " + std::to_string(heap_end) +
               ") does not fit the volume (" + std::to_string(g.volume_sectors) + " sectors)");
    }
    // Entries take 4 bytes and the first two belong to no cluster: 1000 clusters need 4008 bytes,
    // or 8 sectors of 512.
    if ((std::uint64_t{g.cluster_count} + 2) * 4 >
        std::uint64_t{g.fat_length} * g.bytes_per_sector) {
        refuse("the FAT cannot hold all " + std::to_string(g.cluster_count) + " clusters");
    }
    if (g.root_cluster < 2 || g.root_cluster > g.max_cluster()) {
        refuse("root directory cluster " + std::to_string(g.root_cluster) + " is out of range");
    }
    return g;
}

std::uint32_t exfat_boot_checksum(std::span<const std::uint8_t> eleven_sectors) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < eleven_sectors.size(); ++i) {
        // These bytes change in normal use without a new checksum, so counting them would fail a
        // sound region.
        if (i == 106 || i == 107 || i == 112) continue;
        // Rotates right by one bit, then adds the byte, modulo 2^32: a sum of 3 and a byte of 5
        // give 0x80000006.
        sum = ((sum & 1) ? 0x80000000u : 0u) + (sum >> 1) + eleven_sectors[i];
    }
    return sum;
}

ExfatBoot read_exfat_boot(BlockSource& volume) {
    Region main = read_region(volume, 0);
    if (main.fault.empty()) return {main.geometry, {}};
    // The backup follows the main region's 12 sectors, of whichever size they are.
    for (std::uint64_t sector = 512; sector <= 4096; sector *= 2) {
        // Tries bytes 6144, 12288, 24576 and 49152, as a damaged main region cannot vouch for its
        // sector size. A region whose own sector size disagrees with the place it was found is
        // passed over.
        Region backup = read_region(volume, 12 * sector);
        if (backup.fault.empty() && backup.geometry.bytes_per_sector == sector) {
            return {backup.geometry,
                    "the main boot region is damaged (" + main.fault + "); the backup is used"};
        }
    }
    if (main.parsed) {
        return {main.geometry, "the main boot region is damaged (" + main.fault +
                                   ") and so is its backup; the main one is used as it stands"};
    }
    refuse(main.fault + "; the backup boot region cannot be used either");
}

}  // namespace mirelt
