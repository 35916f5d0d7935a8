/*
 * Turns an offset and a partition number into the byte range of a volume, and finds that range by
 * trial when neither is given. The trial checks for a boot sector at the start of the file, then
 * in the first MBR partition. Failures travel as ScanError, which the trial catches to move on to
 * its second guess.
 */
#include "scanner/volume_location.h"

#include <array>
#include <string>

#include "scanner/boot_sector.h"
#include "scanner/little_endian.h"
#include "scanner/scan_error.h"

namespace mirelt {

VolumeExtent locate_volume(BlockSource& file, std::uint64_t offset, int partition) {
    // An offset past the end gives length 0; the unsigned subtraction alone would wrap to a huge
    // one.
    std::uint64_t rest = file.size() > offset ? file.size() - offset : 0;
    if (partition == 0) return {offset, rest};

    std::array<std::uint8_t, 512> mbr{};
    if (file.read(offset, mbr) < mbr.size() || mbr[510] != 0x55 || mbr[511] != 0xAA) {
        throw ScanError("no partition table: partition " + std::to_string(partition) +
                        " was asked for but the first sector has no MBR signature");
    }
    // Partition 2 has its 16 bytes at 446 + 16 = 462; partition 4 ends just before the signature
    // at 510.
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
    // Widened before multiplying: 8388608 sectors are 4 GiB, which would wrap to 0 in 32 bits. The
    // length is the table's, not limited to rest.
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
    parse_boot_sector(boot);
}

}  // namespace

FoundVolume find_volume(BlockSource& file) {
    const VolumeExtent whole = locate_volume(file, 0, 0);
    try {
        check_boot_sector(file, whole);
        return {0, whole};
    } catch (const ScanError& at_start) {
        try {
            const VolumeExtent first = locate_volume(file, 0, 1);
            check_boot_sector(file, first);
            return {1, first};
        } catch (const ScanError&) {
            // The first error is the one reported, so a file without any volume is not blamed on a
            // partition nobody asked for.
            throw at_start;
        }
    }
}

FoundVolume find_volume_in_file(const std::string& path) {
    FileBlockSource file(path);
    return find_volume(file);
}

}  // namespace mirelt
