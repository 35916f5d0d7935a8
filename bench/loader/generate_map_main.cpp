// mxt-generate: writes a generated cluster map to standard output.
//   mxt-generate CLUSTERS            a large map for benchmarks
//   mxt-generate --sample            the bundled sample (the FAT16 demo drive's figures)

#include <iostream>
#include <string>

#include "bench/loader/map_generator.h"

int main(int argc, char** argv) {
    using namespace mirelt;
    if (argc != 2) {
        std::cerr << "usage: mxt-generate CLUSTERS | --sample\n";
        return 2;
    }
    MapSpec spec;
    if (std::string(argv[1]) == "--sample") {
        // 16 MiB FAT16 made by mkfs.fat -F 16 -s 4: 512-byte sectors, 8167 clusters of 2 KiB.
        spec.total_clusters = 8167;
        spec.directories = 22;
        spec.files = 110;
        spec.used_share = 0.3;
        spec.seed = 95;
    } else {
        spec = large_map_spec(std::stoi(argv[1]));
    }
    const GeneratedMap map = generate_map(std::cout, spec);
    std::cerr << map.entries << " entries, " << map.used_clusters << " of " << spec.total_clusters
              << " clusters used\n";
    return 0;
}
