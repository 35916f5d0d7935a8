/*
 * Works out which bytes of a disk image or device hold a volume. Locating and checking are
 * separate: locate_volume only reads partition tables, while check_boot_sector runs the FAT or
 * exFAT parser for its exception and drops the geometry. find_volume joins them, trying the whole
 * source and then partition 1. Partition tables are read in sectors of 512 bytes, and windows let
 * the readers count from byte 0 of a disk or volume.
 */
#include "volume/volume_location.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "volume/boot_sector.h"
#include "volume/exfat_boot.h"
#include "volume/little_endian.h"
#include "volume/scan_error.h"

namespace mirelt {

namespace {

// Basic data partition `n` (from 1) of a GUID partition table, which a protective MBR
// (type EEh) announces; nullopt when there is none.
std::optional<VolumeExtent> gpt_partition(BlockSource& file, int n) {
    std::array<std::uint8_t, 512> mbr{}, header{};
    if (file.read(0, mbr) < mbr.size() || mbr[510] != 0x55 || mbr[511] != 0xAA ||
        mbr[446 + 4] != 0xEE) {
        return std::nullopt;
    }
    if (file.read(512, header) < header.size() ||
        std::string_view(reinterpret_cast<const char*>(header.data()), 8) != "EFI PART") {
        return std::nullopt;
    }
    const std::uint64_t entries_at = le64(header.data() + 72) * 512;
    const std::uint32_t count = std::min<std::uint32_t>(le32(header.data() + 80), 128);
    const std::uint32_t entry_size = le32(header.data() + 84);
    // An entry of 128 bytes covers the type and both sector numbers read below; the upper limit
    // bounds the buffer.
    if (entry_size < 128 || entry_size > 4096) return std::nullopt;
    // EBD0A0A2-B9E5-4433-87C0-68B6B72699C7 as it is stored.
    static constexpr std::array<std::uint8_t, 16> basic_data = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9,
                                                                0x33, 0x44, 0x87, 0xC0, 0x68, 0xB6,
                                                                0xB7, 0x26, 0x99, 0xC7};
    std::vector<std::uint8_t> entry(entry_size);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (file.read(entries_at + std::uint64_t{i} * entry_size, entry) < entry.size()) break;
        // Other types are skipped without counting, so n counts basic data partitions only: after
        // a system partition, n = 1 means the second entry.
        if (!std::equal(basic_data.begin(), basic_data.end(), entry.begin())) continue;
        const std::uint64_t first = le64(entry.data() + 32), last = le64(entry.data() + 40);
        // An entry that ends before it starts is skipped before n is lowered, so it uses up no
        // number.
        if (last < first || --n > 0) continue;
        // The last sector is included: 2048 to 4095 is 2048 sectors, giving start 1048576 and
        // length 1048576.
        return VolumeExtent{first * 512, (last - first + 1) * 512};
    }
    return std::nullopt;
}

}  // namespace

VolumeExtent locate_volume(BlockSource& file, std::uint64_t offset, int partition) {
    // An offset at or past the end gives length 0 instead of a wrapped subtraction.
    std::uint64_t rest = file.size() > offset ? file.size() - offset : 0;
    if (partition == 0) return {offset, rest};

    std::array<std::uint8_t, 512> mbr{};
    if (file.read(offset, mbr) < mbr.size() || mbr[510] != 0x55 || mbr[511] != 0xAA) {
        throw ScanError("no partition table: partition " + std::to_string(partition) +
                        " was asked for but the first sector has no MBR signature");
    }
    if (mbr[446 + 4] == 0xEE) {
        // A protective MBR: the partitions are in the GUID partition table behind it.
        WindowBlockSource disk(file, offset, rest);
        // The table's sector numbers count from the start of this window, so offset is added back
        // to the result.
        const std::optional<VolumeExtent> gpt = gpt_partition(disk, partition);
        if (!gpt) {
            throw ScanError("partition " + std::to_string(partition) +
                            " is no basic data partition of the GUID partition table");
        }
        return {offset + gpt->start, gpt->length};
    }
    // The four entries of 16 bytes start at 446, 462, 478 and 494, so partition must be 1 to 4
    // here.
    const std::uint8_t* entry = mbr.data() + 446 + 16 * (partition - 1);
    std::uint8_t type = entry[4];
    std::uint32_t first = le32(entry + 8);
    std::uint32_t count = le32(entry + 12);
    if (type == 0 || count == 0) {
        throw ScanError("partition " + std::to_string(partition) + " is empty");
    }
    if (type == 0x05 || type == 0x0F || type == 0x85) {
        throw ScanError("partition " + std::to_string(partition) +
                        " is an extended partition, not a FAT volume");
    }
    // Widened before multiplying, since sector 8388608 already lies at 4 GiB, past 32 bits. The
    // length is not compared with the source.
    return {offset + std::uint64_t{first} * 512, std::uint64_t{count} * 512};
}

namespace {

// Throws ScanError with the reason when the extent holds no FAT boot sector.
void check_boot_sector(BlockSource& file, const VolumeExtent& extent) {
    WindowBlockSource volume(file, extent.start, extent.length);
    std::array<std::uint8_t, 512> boot{};
    if (volume.read(0, boot) < boot.size()) {
        throw ScanError("not a FAT volume: shorter than one sector");
    }
    if (names_exfat(boot)) {
        // Takes the whole window, not just the sector read above, because the checksum and the
        // backup region lie beyond it.
        read_exfat_boot(volume);
    } else {
        parse_boot_sector(boot);
    }
}

}  // namespace

FoundVolume find_volume(BlockSource& file) {
    const VolumeExtent whole = locate_volume(file, 0, 0);
    // The start goes first because a FAT boot sector ends in the same 55 AA as an MBR, and
    // locate_volume would read its code as partition entries.
    try {
        check_boot_sector(file, whole);
        return {0, whole};
    } catch (const ScanError& at_start) {
        try {
            const VolumeExtent first = locate_volume(file, 0, 1);
            check_boot_sector(file, first);
            return {1, first};
        } catch (const ScanError&) {
            // Named on purpose: a bare throw would pass on the partition's error, not the one from
            // the start.
            throw at_start;
        }
    }
}

FoundVolume find_volume_in_file(const std::string& path) {
    // The source closes on return; the result holds only numbers, so it stays valid.
    FileBlockSource file(path);
    return find_volume(file);
}

}  // namespace mirelt
