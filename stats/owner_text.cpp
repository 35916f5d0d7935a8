/*
 * Builds the pointer's text line by line, starting from a lookup of the cluster in the owner
 * index. A cluster without an owner ends after two lines; otherwise the path, the place in the
 * chain and any further listings follow.
 */
#include "stats/owner_text.h"

#include "stats/number_format.h"

namespace mirelt {

namespace {

// Other listings of a cross-linked cluster named one a line; the rest only counted.
constexpr std::size_t kNamedOthers = 3;

// A total of 100 gives data clusters 2 to 101. The sum is 64-bit so that the largest total cannot
// overflow.
bool beyond_drive(std::int32_t cluster, std::int32_t total_clusters) {
    return cluster < 2 || static_cast<std::int64_t>(cluster) > std::int64_t{total_clusters} + 1;
}

std::string chain_place(const OwnerIndex::Owner& owner) {
    return "連鎖 " + std::to_string(owner.place) + " / " + std::to_string(owner.chain_length);
}

}  // namespace

std::string owner_text(const OwnerIndex& owners, std::int32_t cluster,
                       std::int32_t total_clusters) {
    std::string text =
        "クラスタ " + format_hex_count(cluster) + " (" + std::to_string(cluster) + ")";
    const auto owner = owners.owner_of(cluster);
    if (!owner) {
        text += beyond_drive(cluster, total_clusters) ? "\nドライブの範囲外" : "\n空きクラスタ";
        return text;
    }
    text += "\n" + std::string(owner->path);
    text += "\nパス番号 " + std::to_string(owner->np) + "  " + chain_place(*owner);
    // The first cluster of a chain has no predecessor, so contiguity is stated only from the
    // second on.
    if (owner->place == 1) {
        text += " (先頭)";
    } else {
        text += owner->continues ? " (連続)" : " (不連続)";
    }
    if (owner->others > 0) {
        // The cell shows the owner named above; the entries listed before it follow.
        text += "\nほかに " + std::to_string(owner->others) + " 回記載 (共有クラスタ):";
        const auto others = owners.other_listings(cluster, kNamedOthers);
        for (const OwnerIndex::Owner& other : others)
            text += "\n  " + other.path + "  パス番号 " + std::to_string(other.np) + "  " +
                    chain_place(other);
        // With 5 others of which three are named, this line counts the remaining 2.
        if (owner->others > others.size())
            text += "\n  ほか " + std::to_string(owner->others - others.size()) + " 回";
    }
    // A cluster with an owner can still lie outside the drive, so the range is checked here too.
    if (beyond_drive(cluster, total_clusters)) text += "\nドライブの範囲外";
    return text;
}

}  // namespace mirelt
