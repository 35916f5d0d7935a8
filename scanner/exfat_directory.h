#pragma once

// The entry sets of one exFAT directory's raw bytes: a File entry, its Stream Extension
// (where the data lies) and its File Name entries, checked by the set's checksum and the
// name's hash.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "scanner/directory_reader.h"
#include "scanner/exfat_tables.h"

namespace mirelt {

// The names the root's system entries are listed by: no exFAT name can hold "<" or ">".
inline constexpr std::string_view allocation_bitmap_name = "<Allocation Bitmap>";
inline constexpr std::string_view upcase_table_name = "<Up-case Table>";

// Where the root directory says the volume's tables lie.
struct ExfatSystemEntries {
    bool bitmap_found = false;
    std::uint32_t bitmap_start = 0;
    std::uint64_t bitmap_length = 0;
    bool upcase_found = false;
    std::uint32_t upcase_start = 0;
    std::uint64_t upcase_length = 0;
    std::uint32_t upcase_checksum = 0;
};

// Parses directory bytes (whole 32-byte entries) up to the end-of-directory entry. Sets not
// in use, volume GUIDs and other benign entries are skipped. When `system` is given (the
// root), the allocation bitmaps and the up-case table are entries of the result, named as
// above, and found in *system. Each problem found is passed to warn.
DirContents read_exfat_directory(std::span<const std::uint8_t> bytes, const UpcaseTable& upcase,
                                 ExfatSystemEntries* system,
                                 const std::function<void(const std::string&)>& warn);

// The checksum a File entry keeps of its whole set (its own checksum field left out).
std::uint16_t exfat_set_checksum(std::span<const std::uint8_t> set);

}  // namespace mirelt
