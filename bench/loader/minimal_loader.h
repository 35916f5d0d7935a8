#pragma once

// The floor the loader is measured against: the least a program must do to load a map as
// the viewer does, drawing nothing. It splits the fields (commas and line ends, quoted
// fields, leading blanks), tells entry, header and number fields apart by their second
// byte, and for every cluster counts it into the category table, takes the colour of its
// path number and records its owner; every entry with a size goes into the fill
// histogram. Numbers are plain digits; no encodings, no checks, no events.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mirelt {

struct MinimalLoad {
    std::array<std::array<std::int32_t, 5>, 11> cat_table{};
    std::array<std::int32_t, 11> fill_hist{};
    float fill_sum = 0, fill_sq_sum = 0;
    std::int32_t file_count = 0;
    std::int32_t total_clusters = 0;
    std::uint64_t colours = 0;                // the colours taken, added up so that they are taken
    std::string texts;                        // every entry's record, one after another
    std::vector<std::uint32_t> entry_starts;  // where each entry's clusters begin in owners
    std::vector<std::int32_t> owners;         // every cluster listed, entry after entry
};

// Loads the map at `path`; false when it cannot be read.
bool minimal_load(const std::string& path, MinimalLoad& load);

}  // namespace mirelt
