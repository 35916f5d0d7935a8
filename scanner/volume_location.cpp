#include "scanner/volume_location.h"

#include <array>
#include <string>

#include "scanner/little_endian.h"
#include "scanner/scan_error.h"

namespace mirelt {

VolumeExtent locate_volume(BlockSource& file, std::uint64_t offset, int partition) {
    std::uint64_t rest = file.size() > offset ? file.size() - offset : 0;
    if (partition == 0) return {offset, rest};

    std::array<std::uint8_t, 512> mbr{};
    if (file.read(offset, mbr) < mbr.size() || mbr[510] != 0x55 || mbr[511] != 0xAA) {
        throw ScanError("no partition table: partition " + std::to_string(partition) +
                        " was asked for but the first sector has no MBR signature");
    }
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
    return {offset + std::uint64_t{first} * 512, std::uint64_t{count} * 512};
}

}  // namespace mirelt
