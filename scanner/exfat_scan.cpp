/*
 * Reads an exFAT volume's boot sector, FAT, allocation bitmap and up-case table, then walks its
 * directory tree into the cluster map. run sets the order: the FAT is needed to follow the root's
 * chain, the root's bytes to find the tables, and the tables to write the header and check the
 * names. From then on TreeWalk drives the scan and calls back into ExfatScan, where follow fills
 * chain_ and read_directory parses the clusters left there. The entry points at the end choose
 * between this scan and the FAT one.
 */
#include "scanner/exfat_scan.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "scanner/cluster_chain.h"
#include "scanner/exfat_directory.h"
#include "scanner/exfat_tables.h"
#include "scanner/tree_walk.h"
#include "volume/exfat_boot.h"

namespace mirelt {
namespace {

// exFAT directories hold at most 256 MiB; a longer one is damage, and reading it whole
// could take all memory.
constexpr std::uint64_t max_directory_bytes = std::uint64_t{256} << 20;
// An up-case table covers 65,536 characters of 2 bytes; its compressed form is shorter.
constexpr std::uint64_t max_upcase_bytes = std::uint64_t{2} << 16;

class ExfatScan : TreeVolume {
  public:
    // Only the boot sector is read here. Its warning is kept for run, which also reads the FAT and
    // the tables.
    ExfatScan(BlockSource& volume, std::string_view drive_spec, const ScanOptions& options,
              MapWriter& map, std::ostream& out, std::ostream& warn)
        : volume_(volume),
          tree_(*this, chain_, options, map, out, warn, summary_),
          options_(options),
          map_(map),
          out_(out),
          drive_spec_(drive_spec) {
        ExfatBoot boot = read_exfat_boot(volume);
        g_ = boot.geometry;
        boot_warning_ = std::move(boot.warning);
        // The summary gives exFAT as fat32; show_drive prints its own text for the type and does
        // not read this.
        summary_.geometry.type = FatType::fat32;
        summary_.geometry.bytes_per_sector = g_.bytes_per_sector;
        summary_.geometry.sectors_per_cluster = g_.sectors_per_cluster;
        summary_.geometry.total_sectors = g_.volume_sectors;
        summary_.geometry.data_clusters = g_.cluster_count;
        summary_.geometry.root_cluster = g_.root_cluster;
    }

    ScanSummary run() {
        if (!boot_warning_.empty()) tree_.warning("", boot_warning_);
        tree_.check_image_size(volume_.size(), g_.volume_bytes());
        fat_.emplace(ExfatFat::read(volume_, g_));
        claims_.emplace(*fat_);
        tree_.start_at_root();
        claims_->follow(g_.root_cluster, chain_);
        tree_.report_chain_end(g_.max_cluster());
        const std::vector<std::uint8_t> root_bytes = read_clusters(chain_.clusters);

        // The tables first: the bitmap gives the header's free count, the up-case table
        // the names' hashes.
        ExfatSystemEntries system;
        // Only system is wanted from this pass. Its warnings are dropped because the names are
        // hashed here before the volume's up-case table is loaded; the second pass below parses
        // the same bytes again and reports what it finds.
        read_exfat_directory(root_bytes, upcase_, &system, [](const std::string&) {});
        read_tables(system);
        summary_.free_clusters = bitmap_.free_clusters();
        if (options_.progress)
            options_.progress->set_used(g_.cluster_count - summary_.free_clusters);
        map_.header(drive_spec_, g_.bytes_per_sector, g_.cluster_bytes(), summary_.free_clusters,
                    g_.cluster_count);

        tree_.list_root();
        // The root has no entry that would go through follow, so its clusters are checked against
        // the bitmap here.
        check_bitmap();
        ExfatSystemEntries listed;
        // listed is passed so that the system entries become part of the result; the tables
        // themselves were loaded from system.
        DirContents root = read_exfat_directory(
            root_bytes, upcase_, &listed, [&](const std::string& t) { tree_.entry_warning(t); });
        show_drive(root.label, system);
        tree_.show();
        tree_.walk(std::move(root));
        summary_.used_clusters = claims_->claimed();
        return summary_;
    }

  private:
    // The clusters of a table that no entry has claimed yet: its FAT chain, as many as
    // its length takes.
    std::vector<std::uint32_t> table_clusters(std::uint32_t start, std::uint64_t length) {
        std::vector<std::uint32_t> clusters;
        const std::uint64_t needed = (length + g_.cluster_bytes() - 1) / g_.cluster_bytes();
        std::uint32_t c = start;
        // Bounded by needed, so a chain that loops back on itself still ends. With 4096-byte
        // clusters a length of 5000 takes two. Nothing is claimed here, so that the table's own
        // entry can claim these clusters during the walk.
        while (clusters.size() < needed && c >= 2 && c <= g_.max_cluster()) {
            clusters.push_back(c);
            const std::uint32_t next = fat_->entry(c);
            if (fat_->classify(next) != FatValue::next) break;
            c = next;
        }
        return clusters;
    }

    void read_tables(const ExfatSystemEntries& system) {
        // One bit per cluster, rounded up to whole bytes: 1001 clusters take 126.
        const std::uint64_t bitmap_bytes = (std::uint64_t{g_.cluster_count} + 7) / 8;
        std::vector<std::uint8_t> bits;
        if (!system.bitmap_found) {
            tree_.warning("",
                          "the root directory has no allocation bitmap entry; every cluster "
                          "counts as free");
        } else {
            if (system.bitmap_length < bitmap_bytes) {
                tree_.warning("", "the allocation bitmap of " +
                                      std::to_string(system.bitmap_length) +
                                      " bytes is shorter than the " + std::to_string(bitmap_bytes) +
                                      " its clusters need; the rest counts as free");
            }
            bits = read_clusters(
                table_clusters(system.bitmap_start, std::min(system.bitmap_length, bitmap_bytes)));
            // Whole clusters were read, so the bytes past the bitmap's length are cut off. Where
            // the chain was too short, the bytes added are 0 and count as free.
            bits.resize(static_cast<std::size_t>(std::min(system.bitmap_length, bitmap_bytes)));
        }
        // Built even when there are no bytes: allocated indexes the bits without a bounds test,
        // and this constructor brings them to full length.
        bitmap_ = AllocationBitmap(std::move(bits), g_.cluster_count);

        if (!system.upcase_found) {
            tree_.warning("",
                          "the root directory has no up-case table entry; names are "
                          "hashed with ASCII capitals only");
            return;
        }
        const std::uint64_t length = std::min(system.upcase_length, max_upcase_bytes);
        std::vector<std::uint8_t> table =
            read_clusters(table_clusters(system.upcase_start, length));
        // The checksum runs over the table's length, not over whole clusters, so the rest of the
        // last cluster has to go first.
        table.resize(static_cast<std::size_t>(length));
        if (exfat_table_checksum(table) != system.upcase_checksum) {
            tree_.warning("",
                          "the up-case table's checksum does not match; it is used as it "
                          "stands");
        }
        upcase_ = UpcaseTable(table);
    }

    std::vector<std::uint8_t> read_clusters(const std::vector<std::uint32_t>& clusters) {
        return tree_.read_directory_bytes(volume_, clusters, g_.cluster_offset(2),
                                          g_.cluster_bytes(), max_directory_bytes, "exFAT");
    }

    // Parses the clusters that the last follow left in chain_, so a directory's entry has to be
    // followed first. With no system pointer, bitmap and up-case entries below the root are left
    // out of the result.
    DirContents read_directory() override {
        return read_exfat_directory(read_clusters(chain_.clusters), upcase_, nullptr,
                                    [&](const std::string& t) { tree_.entry_warning(t); });
    }

    void follow(const DirEntry& entry) override {
        // Reset first, so that the early returns below leave an empty chain with a normal end and
        // not the previous entry's clusters.
        chain_.clusters.clear();
        chain_.end = ChainEnd::end;
        const std::uint32_t max = g_.max_cluster();
        if (!tree_.start_in_range(entry, max)) return;
        if (entry.contiguous) {
            const std::uint64_t cl = g_.cluster_bytes();
            std::uint64_t count = (entry.size + cl - 1) / cl;
            // Clusters from start to the last one, both included: start 100 and max 109 leave room
            // for 10. A count within this also fits the 32-bit cast below.
            const std::uint64_t room = std::uint64_t{max} - entry.start + 1;
            if (count > room) {
                // Its length is wrong, and where it really ends is not known: listed to the
                // heap's end, it would take the clusters of every entry after it.
                tree_.entry_warning("its run of " + std::to_string(count) + " clusters from " +
                                    std::to_string(entry.start) +
                                    " goes past the heap's last cluster " + std::to_string(max) +
                                    "; no clusters listed");
                return;
            }
            claims_->claim_run(entry.start, static_cast<std::uint32_t>(count), chain_);
            tree_.report_sharing(entry);
        } else {
            // A chain is followed as far as the FAT leads, whatever the entry's size, and the two
            // are compared afterwards. A run gets its length from the size, so it has nothing to
            // compare.
            claims_->follow(entry.start, chain_);
            tree_.report_chain_end(max);
            tree_.report_sharing(entry);
            tree_.check_size(entry, g_.cluster_bytes(), "the whole chain is listed");
        }
        check_bitmap();
    }

    // Gives one warning for a whole chain: with clusters 5, 6 and 9, of which 6 and 9 are free in
    // the bitmap, it reports 2 and names 6 as the first. It needs chain_ filled and read_tables
    // done.
    void check_bitmap() {
        std::uint64_t free = 0;
        std::uint32_t first = 0;
        for (std::uint32_t c : chain_.clusters) {
            if (bitmap_.allocated(c)) continue;
            if (free++ == 0) first = c;
        }
        if (free == 0) return;
        tree_.entry_warning(std::to_string(free) + " of its clusters (first " +
                            std::to_string(first) +
                            ") are free in the allocation bitmap; they are listed");
    }

    // system comes from the first pass over the root; a table that was not found shows as cluster
    // 0.
    void show_drive(const std::string& label, const ExfatSystemEntries& system) {
        if (!options_.show_drive) return;
        out_ << "drive " << drive_spec_ << '\n'
             << "FAT type: exFAT\n"
             << "bytes per sector: " << g_.bytes_per_sector << '\n'
             << "bytes per cluster: " << g_.cluster_bytes() << '\n'
             << "data clusters: " << g_.cluster_count << '\n'
             << "free clusters: " << summary_.free_clusters << '\n'
             << "volume label: " << (label.empty() ? "(none)" : label) << '\n'
             << "cluster heap offset: " << g_.heap_bytes_offset() << " ("
             << hex_text(g_.heap_bytes_offset()) << ")\n"
             << "allocation bitmap cluster: " << system.bitmap_start << '\n'
             << "up-case table cluster: " << system.upcase_start << '\n'
             << "root directory cluster: " << g_.root_cluster << '\n';
    }

    BlockSource& volume_;
    // Shared by follow, check_bitmap and read_directory. It and summary_ stand before tree_
    // because members are built in this order and tree_ is given both.
    Chain chain_;
    ScanSummary summary_;
    TreeWalk tree_;
    ScanOptions options_;
    MapWriter& map_;
    std::ostream& out_;
    std::string drive_spec_;
    ExfatGeometry g_;
    std::string boot_warning_;
    // Empty until run reads the FAT. fat_ stands before claims_, which is built on it, and so is
    // destroyed after it.
    std::optional<ExfatFat> fat_;
    std::optional<BasicClusterClaims<ExfatFat>> claims_;
    AllocationBitmap bitmap_;
    UpcaseTable upcase_;
};

}  // namespace

bool holds_exfat(BlockSource& volume) {
    std::array<std::uint8_t, 512> boot{};
    // A source that yields fewer than 512 bytes is not taken for exFAT, and its bytes are not
    // looked at.
    return volume.read(0, boot) == boot.size() && names_exfat(boot);
}

ScanSummary scan_exfat_volume(BlockSource& volume, std::string_view drive_spec,
                              const ScanOptions& options, MapWriter& map, std::ostream& out,
                              std::ostream& warn) {
    return ExfatScan(volume, drive_spec, options, map, out, warn).run();
}

ScanSummary scan_any_volume(BlockSource& volume, std::string_view drive_spec,
                            const ScanOptions& options, MapWriter& map, std::ostream& out,
                            std::ostream& warn) {
    if (holds_exfat(volume)) return scan_exfat_volume(volume, drive_spec, options, map, out, warn);
    return scan_volume(volume, drive_spec, options, map, out, warn);
}

}  // namespace mirelt
