// mxt-generate CLUSTERS: writes a large generated cluster map to standard output.

#include <iostream>
#include <string>

#include "bench/loader/map_generator.h"

int main(int argc, char** argv) {
    using namespace mirelt;
    if (argc != 2) {
        std::cerr << "usage: mxt-generate CLUSTERS\n";
        return 2;
    }
    const MapSpec spec = large_map_spec(std::stoi(argv[1]));
    const GeneratedMap map = generate_map(std::cout, spec);
    std::cerr << map.entries << " entries, " << map.used_clusters << " of " << spec.total_clusters
              << " clusters used\n";
    return 0;
}
