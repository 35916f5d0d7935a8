#pragma once

// The entries of one directory's raw bytes, with their long names assembled.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/names.h"

namespace mirelt {

struct DirEntry {
    // Where its name lies in DirContents::names: the long name when its slots are sound,
    // else the short name.
    std::uint32_t name_at = 0;
    std::uint32_t name_length = 0;
    bool directory = false;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
    // exFAT's NoFatChain: the clusters are the run from start that size takes, not a chain.
    bool contiguous = false;
};

struct DirContents {
    std::vector<DirEntry> entries;  // in directory order; no ".", "..", labels, deleted ones
    std::string names;              // every entry's name, one after the other
    std::string label;              // a volume label entry's text, if one is there

    std::string_view name(const DirEntry& e) const {
        return std::string_view(names).substr(e.name_at, e.name_length);
    }
};

// Parses directory bytes (a whole number of 32-byte entries) up to the first 0x00 entry.
// fat32 takes the high word of the start cluster into account. Each problem found (long
// names that do not fit their short entry) is passed to warn.
DirContents read_directory(std::span<const std::uint8_t> bytes, bool fat32, Cp932Decoder& cp932,
                           const std::function<void(const std::string&)>& warn);

}  // namespace mirelt
