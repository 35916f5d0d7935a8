// Writes a hostile tree into an empty FAT image that mkfs.fat made, for bench/scanner/hostile:
//   make_hand_built_image shared IMAGE ENTRIES CHAIN_CLUSTERS
//   make_hand_built_image deep IMAGE LEVELS NAME_LENGTH

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "tests/scanner/hand_built_image.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: make_hand_built_image shared|deep IMAGE N M\n";
        return 2;
    }
    const std::string kind = argv[1];
    const auto n = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const auto m = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));
    try {
        if (kind == "shared") {
            mirelt::test::build_shared_chain(argv[2], n, m);
        } else if (kind == "deep") {
            mirelt::test::build_deep_tree(argv[2], n, m);
        } else {
            std::cerr << "make_hand_built_image: unknown kind " << kind << '\n';
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << "make_hand_built_image: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
