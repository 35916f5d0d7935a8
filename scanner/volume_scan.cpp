#include "scanner/volume_scan.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "mapdata/map_format.h"
#include "scanner/cluster_chain.h"
#include "scanner/directory_reader.h"
#include "scanner/fat_table.h"
#include "scanner/names.h"
#include "scanner/scan_error.h"

namespace mirelt {
namespace {

// FAT directories hold at most 65536 entries; a longer chain is damage, and reading it
// whole could take all memory.
constexpr std::size_t max_directory_bytes = 65536 * 32;

std::string hex(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

// "2-5 9 11-12"
std::string chain_ranges(const std::vector<std::uint32_t>& chain) {
    std::string out;
    for (std::size_t i = 0; i < chain.size();) {
        std::size_t j = i;
        while (j + 1 < chain.size() && chain[j + 1] == chain[j] + 1) ++j;
        if (!out.empty()) out += ' ';
        out += std::to_string(chain[i]);
        if (j > i) {
            out += '-';
            out += std::to_string(chain[j]);
        }
        i = j + 1;
    }
    return out.empty() ? "(no clusters)" : out;
}

// Names that would break a map record or a path: quotes, backslashes, control characters.
bool clean_name(std::string& name) {
    bool clean = !name.empty();
    if (name.empty()) name = "_";
    for (char& c : name) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '"' || c == '\\' || c == '/' || u == 0x7F) {
            c = '_';
            clean = false;
        }
    }
    return clean;
}

class Scan {
  public:
    Scan(BlockSource& volume, std::string_view drive_spec, const ScanOptions& options,
         MapWriter& map, std::ostream& out, std::ostream& warn)
        : volume_(volume), options_(options), map_(map), out_(out), warn_(warn) {
        std::array<std::uint8_t, 512> boot{};
        if (volume.read(0, boot) < boot.size()) {
            throw ScanError("not a FAT volume: shorter than one sector");
        }
        g_ = parse_boot_sector(boot);
        summary_.geometry = g_;
        drive_spec_ = drive_spec;
    }

    ScanSummary run() {
        if (volume_.size() < g_.volume_bytes()) {
            warning("", "the image is truncated: it holds " + std::to_string(volume_.size()) +
                            " of the volume's " + std::to_string(g_.volume_bytes()) +
                            " bytes; the missing part reads as zeros");
        }
        fat_.emplace(FatTable::read(volume_, g_));
        if (g_.fat_count > 1) {
            FatDifference d = fat_->compare_with_copy(volume_, g_, 1);
            if (d.count > 0) {
                warning("", "the FAT copies differ in " + std::to_string(d.count) +
                                " entries (first at cluster " + std::to_string(d.first) +
                                "); the first FAT is used");
            }
        }
        summary_.free_clusters = fat_->count_free();
        map_.header(drive_spec_, g_.bytes_per_sector, g_.cluster_bytes(), summary_.free_clusters,
                    g_.data_clusters);
        claims_.emplace(*fat_);
        walk();
        summary_.used_clusters = claims_->claimed();
        return summary_;
    }

  private:
    struct Frame {
        DirContents contents;
        std::size_t next = 0;
        std::string path;  // ends in "\"
        int depth = 0;     // of the entries in it
    };

    void warning(const std::string& path, const std::string& text) {
        warn_ << "mirelt7: warning: " << (path.empty() ? "" : path + ": ") << text << '\n';
        ++summary_.warnings;
    }

    std::vector<std::uint8_t> read_bytes(std::uint64_t offset, std::size_t length) {
        std::vector<std::uint8_t> bytes(length, 0);
        volume_.read(offset, bytes);  // a truncated image leaves zeros: the directory ends
        return bytes;
    }

    std::vector<std::uint8_t> read_clusters(const std::vector<std::uint32_t>& clusters,
                                            std::size_t count, const std::string& path) {
        const std::size_t cluster = g_.cluster_bytes();
        std::size_t limit = max_directory_bytes / cluster + (max_directory_bytes % cluster != 0);
        if (count > limit) {
            warning(path, "directory of " + std::to_string(count) +
                              " clusters is longer than any FAT directory; only the first " +
                              std::to_string(limit) + " are read");
            count = limit;
        }
        std::vector<std::uint8_t> bytes(count * cluster, 0);
        // Runs of consecutive clusters in one read each.
        for (std::size_t i = 0; i < count;) {
            std::size_t j = i + 1;
            while (j < count && clusters[j] == clusters[j - 1] + 1) ++j;
            volume_.read(g_.cluster_offset(clusters[i]),
                         std::span<std::uint8_t>(bytes.data() + i * cluster, (j - i) * cluster));
            i = j;
        }
        return bytes;
    }

    DirContents parse(const std::vector<std::uint8_t>& bytes, const std::string& path) {
        return read_directory(bytes, g_.type == FatType::fat32, cp932_,
                              [&](const std::string& text) { warning(path, text); });
    }

    void report_chain_end(const Chain& chain, const std::string& path) {
        std::uint32_t last = chain.clusters.empty() ? 0 : chain.clusters.back();
        std::string at = "after cluster " + std::to_string(last) + "; the chain stops there";
        switch (chain.end) {
            case ChainEnd::end:
                break;
            case ChainEnd::free:
                warning(path, "the chain reaches a free FAT entry " + at);
                break;
            case ChainEnd::bad:
                warning(path, "the chain reaches a bad-cluster mark " + at);
                break;
            case ChainEnd::reserved:
                warning(path,
                        "the chain reaches the reserved value " + hex(chain.stop_value) + " " + at);
                break;
            case ChainEnd::out_of_range:
                warning(path, "the chain points to cluster " + std::to_string(chain.stop_value) +
                                  ", past the last cluster " + std::to_string(fat_->max_cluster()) +
                                  ", " + at);
                break;
            case ChainEnd::loop:
                warning(path, "the chain loops back to cluster " +
                                  std::to_string(chain.stop_value) + " " + at);
                break;
        }
    }

    void show(const std::string& path, const std::vector<std::uint32_t>& clusters) {
        if (options_.show_paths) out_ << path << '\n';
        if (options_.show_chains) out_ << "  " << chain_ranges(clusters) << '\n';
    }

    void show_drive(const std::string& root_label) {
        if (!options_.show_drive) return;
        std::string label = !root_label.empty() ? root_label : cp932_.decode(g_.label);
        out_ << "drive " << drive_spec_ << '\n'
             << "FAT type: " << fat_type_name(g_.type) << '\n'
             << "bytes per sector: " << g_.bytes_per_sector << '\n'
             << "bytes per cluster: " << g_.cluster_bytes() << '\n'
             << "data clusters: " << g_.data_clusters << '\n'
             << "free clusters: " << summary_.free_clusters << '\n'
             << "volume label: " << (label.empty() ? "(none)" : label) << '\n'
             << "data area offset: " << g_.data_offset() << " (" << hex(g_.data_offset()) << ")\n";
    }

    void walk() {
        Frame root;
        root.path = "\\";
        if (g_.type == FatType::fat32) {
            Chain chain = claims_->follow(g_.root_cluster);
            report_chain_end(chain, "\\");
            map_.entry(0, "\\", 0, chain.clusters);
            ++summary_.entries;
            root.contents = parse(read_clusters(chain.clusters, chain.clusters.size(), "\\"), "\\");
            show_drive(root.contents.label);
            show("\\", chain.clusters);
        } else {
            root.contents = parse(
                read_bytes(g_.root_offset(), std::size_t{g_.root_sectors} * g_.bytes_per_sector),
                "\\");
            show_drive(root.contents.label);
        }
        std::vector<Frame> stack;
        stack.push_back(std::move(root));
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == top.contents.entries.size()) {
                stack.pop_back();
                continue;
            }
            DirEntry entry = std::move(top.contents.entries[top.next++]);
            int depth = top.depth;
            std::string parent = top.path;
            if (auto frame = visit(entry, parent, depth)) stack.push_back(std::move(*frame));
        }
    }

    // Lists one entry; for a directory that can be walked, returns its frame.
    std::optional<Frame> visit(DirEntry& entry, const std::string& parent, int depth) {
        std::string name = entry.name;
        bool clean = clean_name(name);
        std::string path = parent + name + (entry.directory ? "\\" : "");
        if (!clean) warning(path, "characters of the name that a map cannot hold are shown as _");
        ++summary_.entries;

        Chain chain;
        std::uint32_t max = fat_->max_cluster();
        if (entry.start == 0) {
            if (entry.directory) {
                warning(path, "directory with start cluster 0; it is not walked");
            } else if (entry.size > 0) {
                warning(path, "start cluster 0 with a size of " + std::to_string(entry.size) +
                                  " bytes; no clusters listed");
            }
        } else if (entry.start < 2 || entry.start > max) {
            warning(path, "start cluster " + std::to_string(entry.start) +
                              " is out of range (2 to " + std::to_string(max) +
                              "); no clusters listed");
        } else {
            chain = claims_->follow(entry.start);
            report_chain_end(chain, path);
            if (chain.shared_from < chain.clusters.size() &&
                !(entry.directory && chain.shared_from == 0)) {
                warning(path, "shares clusters with an earlier entry, from cluster " +
                                  std::to_string(chain.clusters[chain.shared_from]) + " on");
            }
            if (!entry.directory && chain.end == ChainEnd::end) {
                std::uint64_t cl = g_.cluster_bytes();
                std::uint64_t expected = (std::uint64_t{entry.size} + cl - 1) / cl;
                if (expected != chain.clusters.size()) {
                    warning(path, "size " + std::to_string(entry.size) + " needs " +
                                      std::to_string(expected) + " clusters, the chain has " +
                                      std::to_string(chain.clusters.size()) +
                                      "; the whole chain is listed");
                }
            }
        }
        map_.entry(std::min(depth, map_format::kMaxPathNumber), path,
                   entry.directory ? 0 : entry.size, chain.clusters);
        show(path, chain.clusters);
        if (!entry.directory || chain.clusters.empty()) return std::nullopt;
        if (chain.shared_from == 0) {
            warning(path, "the directory leads back to one already walked (cluster " +
                              std::to_string(chain.clusters.front()) + "); not walked again");
            return std::nullopt;
        }
        Frame frame;
        frame.contents = parse(read_clusters(chain.clusters, chain.shared_from, path), path);
        frame.path = path;
        frame.depth = depth + 1;
        return frame;
    }

    BlockSource& volume_;
    ScanOptions options_;
    MapWriter& map_;
    std::ostream& out_;
    std::ostream& warn_;
    std::string drive_spec_;
    FatGeometry g_;
    std::optional<FatTable> fat_;
    std::optional<ClusterClaims> claims_;
    Cp932Decoder cp932_;
    ScanSummary summary_;
};

}  // namespace

ScanSummary scan_volume(BlockSource& volume, std::string_view drive_spec,
                        const ScanOptions& options, MapWriter& map, std::ostream& out,
                        std::ostream& warn) {
    return Scan(volume, drive_spec, options, map, out, warn).run();
}

}  // namespace mirelt
