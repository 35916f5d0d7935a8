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
    const MapPlan plan = large_map_plan(std::stoi(argv[1]));
    const GeneratedMap map = generate_map(std::cout, plan);
    std::cerr << map.entries << " entries, " << map.used_clusters << " of " << plan.total_clusters
              << " clusters used\n";
    return 0;
}
