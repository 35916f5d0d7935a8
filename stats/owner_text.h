#pragma once

// What the map's pointer says about a cluster: its number in hexadecimal and decimal,
// then its owner (record, path number, place in the chain and whether it follows its
// predecessor) or why it has none.

#include <cstdint>
#include <string>

#include "mapdata/owner_index.h"

namespace mirelt {

// `total_clusters` bounds the drive: data clusters are 2 to total_clusters + 1.
std::string owner_text(const OwnerIndex& owners, std::int32_t cluster, std::int32_t total_clusters);

}  // namespace mirelt
