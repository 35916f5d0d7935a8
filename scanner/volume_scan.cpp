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

#include "mapformat/map_format.h"
#include "scanner/cluster_chain.h"
#include "scanner/directory_reader.h"
#include "scanner/fat_table.h"
#include "scanner/names.h"
#include "scanner/tree_walk.h"
#include "volume/scan_error.h"

namespace mirelt {
namespace {

// FAT directories hold at most 65536 entries; a longer chain is damage, and reading it
// whole could take all memory.
constexpr std::size_t max_directory_bytes = 65536 * 32;

class Scan : TreeVolume {
  public:
    Scan(BlockSource& volume, std::string_view drive_spec, const ScanOptions& options,
         MapWriter& map, std::ostream& out, std::ostream& warn)
        : volume_(volume),
          tree_(*this, chain_, options, map, out, warn, summary_),
          options_(options),
          map_(map),
          out_(out) {
        std::array<std::uint8_t, 512> boot{};
        if (volume.read(0, boot) < boot.size()) {
            throw ScanError("not a FAT volume: shorter than one sector");
        }
        g_ = parse_boot_sector(boot);
        summary_.geometry = g_;
        drive_spec_ = drive_spec;
    }

    ScanSummary run() {
        tree_.check_image_size(volume_.size(), g_.volume_bytes());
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
    // The free entries are counted and the FAT copies compared beside the walk, a large FAT
    // in slices at once: on a large FAT that pass costs more than the walk. Its outcome is
    // reported before anything the walk prints, so the output is the same as if the FAT
    // had been surveyed first.
    void start_survey() {
        surveying_ = true;
        const unsigned slices = fat_->survey_slices();
        ScanProgress* progress = options_.progress;
        if (progress) progress->expect_free_parts(slices, g_.data_clusters);
        for (unsigned k = 0; k < slices; ++k) {
            auto slice = [this, k, slices, progress] {
                FatSurvey part = fat_->survey(volume_, g_, k, slices);
                if (progress) progress->add_free_part(part.free);
                return part;
            };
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

    void before_output() override { finish_survey(); }
    void warning(std::string_view path, const std::string& text) { tree_.warning(path, text); }
    // A warning about the entry being listed.
    void entry_warning(const std::string& text) { tree_.entry_warning(text); }

    std::vector<std::uint8_t> read_bytes(std::uint64_t offset, std::size_t length) {
        std::vector<std::uint8_t> bytes(length, 0);
        volume_.read(offset, bytes);  // a truncated image leaves zeros: the directory ends
        return bytes;
    }

    std::vector<std::uint8_t> read_clusters(const std::vector<std::uint32_t>& clusters) {
        return tree_.read_directory_bytes(volume_, clusters, g_.cluster_offset(2),
                                          g_.cluster_bytes(), max_directory_bytes, "FAT");
    }

    DirContents read_directory() override { return parse(read_clusters(chain_.clusters)); }

    DirContents parse(const std::vector<std::uint8_t>& bytes) {
        return mirelt::read_directory(bytes, g_.type == FatType::fat32, cp932_,
                                      [&](const std::string& text) { entry_warning(text); });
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
             << "data area offset: " << g_.data_offset() << " (" << hex_text(g_.data_offset())
             << ")\n";
    }

    void walk() {
        tree_.start_at_root();
        DirContents root;
        if (g_.type == FatType::fat32) {
            claims_->follow(g_.root_cluster, chain_);
            tree_.report_chain_end(fat_->max_cluster());
            tree_.list_root();
            root = parse(read_clusters(chain_.clusters));
            show_drive(root.label);
            tree_.show();
        } else {
            root = parse(
                read_bytes(g_.root_offset(), std::size_t{g_.root_sectors} * g_.bytes_per_sector));
            show_drive(root.label);
        }
        tree_.walk(std::move(root));
    }

    void follow(const DirEntry& entry) override {
        chain_.clusters.clear();
        chain_.end = ChainEnd::end;
        std::uint32_t max = fat_->max_cluster();
        if (!tree_.start_in_range(entry, max)) return;
        claims_->follow(entry.start, chain_);
        tree_.report_chain_end(max);
        tree_.report_sharing(entry);
        tree_.check_size(entry, g_.cluster_bytes(), "the whole chain is listed");
    }

    BlockSource& volume_;
    Chain chain_;  // the entry's chain, its buffer reused
    ScanSummary summary_;
    TreeWalk tree_;
    ScanOptions options_;
    MapWriter& map_;
    std::ostream& out_;
    std::string drive_spec_;
    FatGeometry g_;
    std::optional<FatTable> fat_;
    // After what the survey reads, so that it is waited for before those go.
    std::vector<std::future<FatSurvey>> slices_;
    bool surveying_ = false;
    std::optional<ClusterClaims> claims_;
    Cp932Decoder cp932_;
};

}  // namespace

ScanSummary scan_volume(BlockSource& volume, std::string_view drive_spec,
                        const ScanOptions& options, MapWriter& map, std::ostream& out,
                        std::ostream& warn) {
    return Scan(volume, drive_spec, options, map, out, warn).run();
}

}  // namespace mirelt
