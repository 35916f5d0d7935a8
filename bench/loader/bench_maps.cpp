/*
 * Settles the path of a map on the first request for a cluster count and remembers it, so repeated
 * calls neither look at the disk nor generate again.
 */
#include "bench/loader/bench_maps.h"

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

#include "bench/loader/map_generator.h"
#include "tests/support/temp_dir.h"

namespace mirelt {

namespace {

class GeneratedMaps {
  public:
    const std::string& path(std::int32_t clusters) {
        auto it = paths_.find(clusters);
        if (it != paths_.end()) return it->second;
        const std::string name = "map-" + std::to_string(clusters) + ".mxt";
        if (const char* given = std::getenv("MIRELT_BENCH_MAPS")) {
            const auto file = std::filesystem::path(given) / name;
            if (std::filesystem::exists(file)) return paths_[clusters] = file.string();
        }
        if (!dir_) dir_ = std::make_unique<test::TempDir>("bench");
        const std::string file = dir_->file(name);
        std::ofstream out(file, std::ios::binary);
        generate_map(out, large_map_plan(clusters));
        // Throwing before the path is stored means a failed map is not remembered, and a later
        // call tries again.
        if (!out) throw std::runtime_error("cannot write " + file);
        return paths_[clusters] = file;
    }

  private:
    std::unique_ptr<test::TempDir> dir_;  // made on the first map generated
    // A std::map does not move its elements, so path references handed out earlier stay valid as
    // more maps are added.
    std::map<std::int32_t, std::string> paths_;
};

}  // namespace

const std::string& bench_map_path(std::int32_t total_clusters) {
    static GeneratedMaps maps;
    return maps.path(total_clusters);
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives this figure in KiB, so it needs no conversion.
    return usage.ru_maxrss;
}

}  // namespace mirelt
