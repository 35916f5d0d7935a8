/*
 * Turns the FAT value that stopped a chain into its ChainEnd; loop and shared never come from
 * here, as BasicClusterClaims finds those by its claim bits.
 */
#include "scanner/cluster_chain.h"

namespace mirelt {

ChainEnd chain_end_of(FatValue value) {
    switch (value) {
        case FatValue::free:
            return ChainEnd::free;
        case FatValue::bad:
            return ChainEnd::bad;
        case FatValue::reserved:
            return ChainEnd::reserved;
        case FatValue::out_of_range:
            return ChainEnd::out_of_range;
        case FatValue::next:
        case FatValue::end:
            break;
    }
    return ChainEnd::end;
}

}  // namespace mirelt
