#include "scanner/volume_scan.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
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

// Characters that would break a map record or a path (quotes, backslashes, control
// characters) in the name that starts at `from` become "_"; false when there were any.
bool clean_name(std::string& path, std::size_t from) {
    bool clean = true;
    for (std::size_t i = from; i < path.size(); ++i) {
        char& c = path[i];
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '"' || c == '\\' || c == '/' || u == 0x7F) {
            c = '_';
            clean = false;
        }
    }
    return clean;
}

// Paths longer than the platform's path limit are shown shortened in their middle, so
// that no record grows with the depth of the tree (a map reader limits its fields).
constexpr std::size_t max_shown_path = 4096;
constexpr std::string_view shortened_mark = "...";

// The start of the UTF-8 character that holds byte `at`.
std::size_t char_start(std::string_view s, std::size_t at) {
    while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    return at;
}

// The head and tail of path around the mark, max_shown_path bytes at most in all.
void shorten(std::string_view path, std::string& out) {
    std::size_t keep = max_shown_path - shortened_mark.size();
    std::size_t head = char_start(path, keep / 2);
    std::size_t tail_from = path.size() - (keep - keep / 2);
    // Forward to a character start, so that the tail is whole characters.
    while (tail_from < path.size() && (static_cast<unsigned char>(path[tail_from]) & 0xC0) == 0x80)
        ++tail_from;
    out.assign(path.substr(0, head));
    out += shortened_mark;
    out += path.substr(tail_from);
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
        start_survey();
        try {
            map_.header(
                drive_spec_, g_.bytes_per_sector, g_.cluster_bytes(),
                [this] {
                    finish_survey();
                    return summary_.free_clusters;
                },
                g_.data_clusters);
            claims_.emplace(*fat_);
            walk();
            finish_survey();
            map_.settle_header();
        } catch (...) {
            // The header's count is this scan's, which is ending.
            map_.drop_waiting_header();
            // The survey's outcome comes first, as if the FAT had been surveyed first.
            finish_survey();
            throw;
        }
        summary_.used_clusters = claims_->claimed();
        return summary_;
    }

  private:
    struct Frame {
        DirContents contents;
        std::size_t next = 0;
        std::size_t path_length = 0;  // of its path in path_, which ends in "\"
        int depth = 0;                // of the entries in it
    };

    // The free entries are counted and the FAT copies compared beside the walk, a large FAT
    // in slices at once: on a large FAT that pass costs more than the walk. Its outcome is
    // reported before anything the walk prints, so the output is the same as if the FAT
    // had been surveyed first.
    void start_survey() {
        surveying_ = true;
        const unsigned slices = fat_->survey_slices();
        for (unsigned k = 0; k < slices; ++k) {
            auto slice = [this, k, slices] { return fat_->survey(volume_, g_, k, slices); };
            try {
                slices_.push_back(std::async(std::launch::async, slice));
            } catch (const std::system_error&) {
                // No thread to be had: the slices left are surveyed when first needed.
                slices_.push_back(std::async(std::launch::deferred, slice));
            }
        }
    }

    void finish_survey() {
        if (!surveying_) return;
        surveying_ = false;
        FatSurvey whole;
        std::vector<std::future<FatSurvey>> slices = std::move(slices_);
        for (auto& slice : slices) whole.add(slice.get());
        summary_.free_clusters = whole.free;
        if (whole.difference.count > 0) {
            warning("", "the FAT copies differ in " + std::to_string(whole.difference.count) +
                            " entries (first at cluster " + std::to_string(whole.difference.first) +
                            "); the first FAT is used");
        }
    }

    void warning(std::string_view path, const std::string& text) {
        finish_survey();
        warn_ << "mirelt7: warning: ";
        if (!path.empty()) warn_ << path << ": ";
        warn_ << text << '\n';
        ++summary_.warnings;
    }
    // A warning about the entry being listed.
    void entry_warning(const std::string& text) { warning(shown_, text); }

    std::vector<std::uint8_t> read_bytes(std::uint64_t offset, std::size_t length) {
        std::vector<std::uint8_t> bytes(length, 0);
        volume_.read(offset, bytes);  // a truncated image leaves zeros: the directory ends
        return bytes;
    }

    std::vector<std::uint8_t> read_clusters(const std::vector<std::uint32_t>& clusters) {
        const std::size_t cluster = g_.cluster_bytes();
        std::size_t count = clusters.size();
        std::size_t limit = max_directory_bytes / cluster + (max_directory_bytes % cluster != 0);
        if (count > limit) {
            entry_warning("directory of " + std::to_string(count) +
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

    DirContents parse(const std::vector<std::uint8_t>& bytes) {
        return read_directory(bytes, g_.type == FatType::fat32, cp932_,
                              [&](const std::string& text) { entry_warning(text); });
    }

    void report_chain_end() {
        const Chain& chain = chain_;
        std::uint32_t last = chain.clusters.empty() ? 0 : chain.clusters.back();
        auto at = [&] {
            return "after cluster " + std::to_string(last) + "; the chain stops there";
        };
        switch (chain.end) {
            case ChainEnd::end:
            case ChainEnd::shared:
                break;
            case ChainEnd::free:
                entry_warning("the chain reaches a free FAT entry " + at());
                break;
            case ChainEnd::bad:
                entry_warning("the chain reaches a bad-cluster mark " + at());
                break;
            case ChainEnd::reserved:
                entry_warning("the chain reaches the reserved value " + hex(chain.stop_value) +
                              " " + at());
                break;
            case ChainEnd::out_of_range:
                entry_warning("the chain points to cluster " + std::to_string(chain.stop_value) +
                              ", past the last cluster " + std::to_string(fat_->max_cluster()) +
                              ", " + at());
                break;
            case ChainEnd::loop:
                entry_warning("the chain loops back to cluster " +
                              std::to_string(chain.stop_value) + " " + at());
                break;
        }
    }

    void show() {
        if (options_.show_paths || options_.show_chains) finish_survey();
        if (options_.show_paths) out_ << shown_ << '\n';
        if (options_.show_chains) out_ << "  " << chain_ranges(chain_.clusters) << '\n';
    }

    void show_drive(const std::string& root_label) {
        if (!options_.show_drive) return;
        finish_survey();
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
        path_ = "\\";
        shown_ = path_;
        root.path_length = path_.size();
        if (g_.type == FatType::fat32) {
            claims_->follow(g_.root_cluster, chain_);
            report_chain_end();
            map_.entry(0, path_, 0, chain_.clusters);
            ++summary_.entries;
            root.contents = parse(read_clusters(chain_.clusters));
            show_drive(root.contents.label);
            show();
        } else {
            root.contents = parse(
                read_bytes(g_.root_offset(), std::size_t{g_.root_sectors} * g_.bytes_per_sector));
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
            path_.resize(top.path_length);
            int depth = top.depth;
            const DirEntry& entry = top.contents.entries[top.next++];
            if (visit(entry, top.contents.name(entry), depth)) {
                Frame frame;
                frame.path_length = path_.size();
                frame.depth = depth + 1;
                frame.contents = parse(read_clusters(chain_.clusters));
                stack.push_back(std::move(frame));
            }
        }
    }

    // Appends the entry's name to the path and sets the text it is shown by.
    void enter_name(const DirEntry& entry, std::string_view name) {
        std::size_t from = path_.size();
        path_ += name.empty() ? "_" : name;
        bool clean = clean_name(path_, from) && !name.empty();
        if (entry.directory) path_ += '\\';
        bool longer = path_.size() > max_shown_path;
        if (longer) shorten(path_, shortened_);
        shown_ = longer ? std::string_view(shortened_) : std::string_view(path_);
        if (!clean) entry_warning("characters of the name that a map cannot hold are shown as _");
        if (longer) {
            entry_warning("the path of " + std::to_string(path_.size()) + " bytes is longer than " +
                          std::to_string(max_shown_path) + "; it is shown shortened in its middle");
        }
    }

    // Lists one entry; true for a directory that is to be walked (chain_ holds its
    // clusters and path_ its path).
    bool visit(const DirEntry& entry, std::string_view name, int depth) {
        enter_name(entry, name);
        ++summary_.entries;
        follow(entry);
        map_.entry(std::min(depth, map_format::kMaxPathNumber), shown_,
                   entry.directory ? 0 : entry.size, chain_.clusters);
        show();
        return entry.directory && !chain_.clusters.empty();
    }

    void follow(const DirEntry& entry) {
        chain_.clusters.clear();
        chain_.end = ChainEnd::end;
        std::uint32_t max = fat_->max_cluster();
        if (entry.start == 0) {
            if (entry.directory) {
                entry_warning("directory with start cluster 0; it is not walked");
            } else if (entry.size > 0) {
                entry_warning("start cluster 0 with a size of " + std::to_string(entry.size) +
                              " bytes; no clusters listed");
            }
            return;
        }
        if (entry.start < 2 || entry.start > max) {
            entry_warning("start cluster " + std::to_string(entry.start) +
                          " is out of range (2 to " + std::to_string(max) +
                          "); no clusters listed");
            return;
        }
        claims_->follow(entry.start, chain_);
        report_chain_end();
        if (chain_.end == ChainEnd::shared) {
            if (entry.directory && chain_.clusters.empty()) {
                entry_warning("the directory leads back to one already walked (cluster " +
                              std::to_string(chain_.stop_value) + "); not walked again");
            } else {
                entry_warning("shares clusters with an earlier entry, from cluster " +
                              std::to_string(chain_.stop_value) +
                              " on; they are listed for the earlier one only");
            }
        }
        if (!entry.directory && chain_.end == ChainEnd::end) {
            std::uint64_t cl = g_.cluster_bytes();
            std::uint64_t expected = (std::uint64_t{entry.size} + cl - 1) / cl;
            if (expected != chain_.clusters.size()) {
                entry_warning("size " + std::to_string(entry.size) + " needs " +
                              std::to_string(expected) + " clusters, the chain has " +
                              std::to_string(chain_.clusters.size()) +
                              "; the whole chain is listed");
            }
        }
    }

    BlockSource& volume_;
    ScanOptions options_;
    MapWriter& map_;
    std::ostream& out_;
    std::ostream& warn_;
    std::string drive_spec_;
    FatGeometry g_;
    std::optional<FatTable> fat_;
    // After what the survey reads, so that it is waited for before those go.
    std::vector<std::future<FatSurvey>> slices_;
    bool surveying_ = false;
    std::optional<ClusterClaims> claims_;
    Cp932Decoder cp932_;
    ScanSummary summary_;
    // The walk's one path: the entry being listed, from the root.
    std::string path_;
    std::string shortened_;
    std::string_view shown_;  // path_, or shortened_ when the path is too long
    Chain chain_;             // the entry's chain, its buffer reused
};

}  // namespace

ScanSummary scan_volume(BlockSource& volume, std::string_view drive_spec,
                        const ScanOptions& options, MapWriter& map, std::ostream& out,
                        std::ostream& warn) {
    return Scan(volume, drive_spec, options, map, out, warn).run();
}

}  // namespace mirelt
