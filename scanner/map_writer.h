#pragma once

// Writes the cluster map file: a header record with the drive figures, then one entry
// record per directory and file with its size and cluster chain. Lines end in CR LF.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "scanner/output_sink.h"

namespace mirelt {

class MapWriter {
  public:
    explicit MapWriter(OutputSink& out) : out_(out) { buffer_.reserve(limit + 4096); }

    void header(std::string_view drive_spec, std::uint32_t sector_len, std::uint32_t cluster_len,
                std::uint32_t free_clusters, std::uint32_t total_clusters);
    // The same header with its free count still to be made, so that entries can be
    // written while the count is made elsewhere: `free_clusters` is called once, at the
    // first flush or at settle_header(), whichever comes first.
    void header(std::string_view drive_spec, std::uint32_t sector_len, std::uint32_t cluster_len,
                std::function<std::uint32_t()> free_clusters, std::uint32_t total_clusters);
    // Writes out a header still waiting for its count; from then on the count's function
    // is not called.
    void settle_header();
    // Drops a header still waiting for its count, when what would count has failed: the
    // function is not called after this.
    void drop_waiting_header() { pending_.reset(); }
    // path from the root with "\" between names, directories ending in "\".
    void entry(int path_number, std::string_view path, std::uint64_t size,
               std::span<const std::uint32_t> chain);
    void finish();

  private:
    struct PendingHeader {
        std::string drive_spec;
        std::uint32_t sector_len, cluster_len, total_clusters;
        std::function<std::uint32_t()> free_clusters;
    };

    static void number(std::string& to, std::uint64_t value);
    static void append_header(std::string& to, std::string_view drive_spec,
                              std::uint32_t sector_len, std::uint32_t cluster_len,
                              std::uint32_t free_clusters, std::uint32_t total_clusters);
    void flush_if_full() {
        if (buffer_.size() >= limit) flush();
    }
    void flush();

    static constexpr std::size_t limit = 1 << 20;
    OutputSink& out_;
    std::string buffer_;
    std::optional<PendingHeader> pending_;
};

}  // namespace mirelt
