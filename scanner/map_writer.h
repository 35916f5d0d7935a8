#pragma once

// Writes the cluster map file: a header record with the drive figures, then one entry
// record per directory and file with its size and cluster chain. Lines end in CR LF.

#include <cstdint>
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
    // path from the root with "\" between names, directories ending in "\".
    void entry(int path_number, std::string_view path, std::uint32_t size,
               std::span<const std::uint32_t> chain);
    void finish();

  private:
    void number(std::uint64_t value);
    void flush_if_full() {
        if (buffer_.size() >= limit) flush();
    }
    void flush();

    static constexpr std::size_t limit = 1 << 20;
    OutputSink& out_;
    std::string buffer_;
};

}  // namespace mirelt
