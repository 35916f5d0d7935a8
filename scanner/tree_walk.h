#pragma once

// Walks a volume's directory tree without recursion and lists every entry on the map: the
// part of a scan that FAT and exFAT share. The volume reads its directories and follows
// its entries' clusters; the walk builds the paths, shows what the options ask for and
// prints the warnings.

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/cluster_chain.h"
#include "scanner/directory_reader.h"
#include "scanner/map_writer.h"
#include "scanner/volume_scan.h"
#include "volume/block_source.h"

namespace mirelt {

// 0x1F for 31.
std::string hex_text(std::uint64_t v);

// What the walk needs of the volume it walks.
class TreeVolume {
  public:
    // The entry's clusters into the chain the walk was given, warning about damage.
    virtual void follow(const DirEntry& entry) = 0;
    // The entries of the directory whose clusters the chain holds now.
    virtual DirContents read_directory() = 0;
    // Called before the walk prints or warns, so that what the volume has still to say
    // comes first.
    virtual void before_output() {}

  protected:
    ~TreeVolume() = default;
};

class TreeWalk {
  public:
    TreeWalk(TreeVolume& volume, Chain& chain, const ScanOptions& options, MapWriter& map,
             std::ostream& out, std::ostream& warn, ScanSummary& summary)
        : volume_(volume),
          chain_(chain),
          options_(options),
          map_(map),
          out_(out),
          warn_(warn),
          summary_(summary) {}

    // Starts at the root: "\" is the path of the entry being listed.
    void start_at_root();
    // Lists the root directory itself with the clusters of the chain (path number 0).
    void list_root();
    // Lists every entry below the root, whose entries are given.
    void walk(DirContents root);

    // Prints the entry's path and chain as the options ask.
    void show();
    // One warning line, about path when it is not empty.
    void warning(std::string_view path, const std::string& text);
    // A warning about the entry being listed.
    void entry_warning(const std::string& text) { warning(shown_, text); }
    // Warns when the image holds fewer bytes than the volume takes.
    void check_image_size(std::uint64_t holds, std::uint64_t volume_bytes);
    // Warns when the chain just followed ended in damage; max_cluster is the volume's last.
    void report_chain_end(std::uint32_t max_cluster);
    // Whether the entry's start cluster leads anywhere (2 to max_cluster); warns when not,
    // unless it is the 0 of an empty file.
    bool start_in_range(const DirEntry& entry, std::uint32_t max_cluster);
    // Warns when the chain just followed ended at a cluster an earlier entry holds.
    void report_sharing(const DirEntry& entry);
    // The bytes of a directory's clusters (cluster 2 at heap_offset), a run of consecutive
    // ones in one read; one longer than max_bytes, which no `family` directory is, is read
    // up to there with a warning. Past the end of a truncated image they read as zeros.
    std::vector<std::uint8_t> read_directory_bytes(
        BlockSource& volume, const std::vector<std::uint32_t>& clusters, std::uint64_t heap_offset,
        std::uint32_t cluster_bytes, std::uint64_t max_bytes, std::string_view family);
    // Warns when a file's whole chain does not fit its size; `listed` says what is listed.
    void check_size(const DirEntry& entry, std::uint32_t cluster_bytes, std::string_view listed);

  private:
    struct Frame {
        DirContents contents;
        std::size_t next = 0;
        std::size_t path_length = 0;  // of its path in path_, which ends in "\"
        int depth = 0;                // of the entries in it
    };

    void enter_name(const DirEntry& entry, std::string_view name);
    bool visit(const DirEntry& entry, std::string_view name, int depth);

    TreeVolume& volume_;
    Chain& chain_;  // the entry's chain, its buffer reused
    ScanOptions options_;
    MapWriter& map_;
    std::ostream& out_;
    std::ostream& warn_;
    ScanSummary& summary_;
    // The walk's one path: the entry being listed, from the root.
    std::string path_;
    std::string shortened_;
    std::string_view shown_;  // path_, or shortened_ when the path is too long
};

}  // namespace mirelt
