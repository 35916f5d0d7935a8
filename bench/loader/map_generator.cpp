/*
 * Simulates a drive that is filled, thinned out and filled again, then prints it as a cluster map,
 * so that files come out fragmented as on a used disk. Builder takes its random choices from Rng,
 * while Fat hands out and takes back clusters. Entries sit in one vector, linked by index into a
 * tree, and keep their clusters as runs until Writer prints them one per line. The order of the
 * draws is part of the result: an added or moved draw changes the map that a seed gives.
 */
#include "bench/loader/map_generator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace mirelt {

namespace {

// Small, generator defined here, so a seed gives the same map everywhere.
class Rng {
  public:
    // An xorshift state of 0 would stay 0 for ever; the +1 makes seed 0 start from 1.
    explicit Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // The shift leaves 53 bits, which a double holds exactly, and the divisor is 2 to the 53rd, so
    // the result is at least 0 and below 1.
    double unit() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

  private:
    std::uint64_t state_;
};

// A chain as runs of consecutive clusters: a 64-million-cluster drive costs its runs.
struct Run {
    std::int32_t first = 0;
    std::int32_t count = 0;
};

// What name() drew, so the text is made only when the entry is written.
struct Name {
    std::int32_t serial = 0;
    std::uint8_t pool = 0;  // index in its pool, +10 for the Japanese pools
    std::uint8_t extension = 0;
};

// Links are indices into Builder's entries_, not pointers, because that vector may move its
// elements as it grows; -1 means no entry.
struct Entry {
    Name name;
    int parent = -1;  // index of the directory; -1 for the root
    int first_child = -1;
    int last_child = -1;
    int next_sibling = -1;
    std::int32_t size = 0;
    std::uint8_t depth = 0;
    bool directory = false;
    bool deleted = false;
    std::vector<Run> chain;
};

// Cluster numbers start at 2, so a drive of 4096 clusters uses 2 to 4097 and the first two places
// of the bitmap stay unused.
class Fat {
  public:
    explicit Fat(std::int32_t total)
        : used_(static_cast<std::size_t>(total) + 2, false), total_(total) {}

    std::int32_t free() const { return total_ - used_count_; }
    std::int32_t used() const { return used_count_; }

    // Next-fit from the last allocation, like DOS: holes left by deletions are taken
    // first once the search wraps, which splits the files copied into them.
    void allocate(std::int32_t count, std::vector<Run>& chain) {
        // count must not exceed free(): the loop ends only when it has found that many clusters,
        // so the callers check first.
        while (count > 0) {
            if (next_ > total_ + 1) next_ = 2;
            if (!used_[static_cast<std::size_t>(next_)]) {
                used_[static_cast<std::size_t>(next_)] = true;
                // A cluster right after the last run lengthens it: {5, 2} covers 5 and 6, so 7
                // makes it {5, 3}, while 9 would start {9, 1}.
                if (!chain.empty() && chain.back().first + chain.back().count == next_) {
                    ++chain.back().count;
                } else {
                    chain.push_back({next_, 1});
                }
                ++used_count_;
                --count;
            }
            ++next_;
        }
    }
    void release(std::vector<Run>& chain) {
        for (const Run& run : chain) {
            for (std::int32_t c = run.first; c < run.first + run.count; ++c)
                used_[static_cast<std::size_t>(c)] = false;
            used_count_ -= run.count;
        }
        std::vector<Run>().swap(chain);
    }
    void rewind() { next_ = 2; }

  private:
    std::vector<bool> used_;
    std::int32_t total_;
    std::int32_t used_count_ = 0;
    std::int32_t next_ = 2;
};

constexpr std::string_view kJapaneseDirs[] = {"文書", "写真", "報告書", "下書き", "資料",
                                              "音楽", "ﾃﾞｰﾀ", "会議録", "2026年", "バックアップ"};
constexpr std::string_view kPlainDirs[] = {"DOCS", "Program Files", "data", "cache", "SRC",
                                           "TEMP", "backup",        "lib",  "BIN",   "old"};
constexpr std::string_view kJapaneseFiles[] = {"会議の議事録",
                                               "写真一覧",
                                               "報告書（第三回）",
                                               "ﾊﾝｶｸｶﾀｶﾅ",
                                               "予定表",
                                               "請求書",
                                               "メモ",
                                               "長いファイル名の例 - とても長い名前のテキスト"};
// The commas in one of these names make write_entry put the path in quotes.
constexpr std::string_view kPlainFiles[] = {
    "README", "IMG_", "report, final version", "setup", "viewer", "notes", "cache_", "data"};
constexpr std::string_view kExtensions[] = {".TXT", ".JPG", ".DAT", ".BIN",
                                            ".txt", ".ini", ".tmp", ".doc"};

class Builder {
  public:
    Builder(const MapPlan& plan) : plan_(plan), rng_(plan.seed), fat_(plan.total_clusters) {}

    GeneratedMap build(std::ostream& out) {
        const std::int32_t target =
            static_cast<std::int32_t>(plan_.used_share * plan_.total_clusters);
        for (int i = 0; i < plan_.directories; ++i) add_directory();
        const int first_wave = plan_.files * 2 / 3;
        // The clusters left after the folders, shared over all planned files.
        // large_map_plan(65000) has 541 folders and 5416 files for a target near 55250, which
        // gives 10; the max keeps it at 1 or more when the folders took everything.
        const std::int32_t per_file =
            std::max<std::int32_t>(1, (target - fat_.used()) / std::max(1, plan_.files));
        for (int i = 0; i < first_wave; ++i) add_file(per_file, target * 9 / 10);
        // Delete about half the files of the first wave, then copy the rest into the holes.
        for (Entry& e : entries_) {
            // Only files are deleted, so no remaining entry loses its folder. The folder test
            // comes first, so folders use up no draw.
            if (!e.directory && rng_.below(2) == 0) {
                fat_.release(e.chain);
                e.deleted = true;
            }
        }
        // Without this the second wave would go on after the last cluster given out and reach the
        // holes only once the search wrapped.
        fat_.rewind();
        for (int i = first_wave; i < plan_.files; ++i) add_file(per_file, target);
        // Directories that grew after their files were written.
        for (std::size_t i = 0; i < entries_.size() && fat_.free() > 0; ++i) {
            // The cluster after a folder's first one is often taken by now, so the extra one tends
            // to form a second run. This may pass the target, but not the drive's size.
            if (entries_[i].directory && rng_.below(4) == 0) fat_.allocate(1, entries_[i].chain);
        }
        Writer writer(out);
        write(writer);
        return {fat_.used(), written_};
    }

  private:
    // Buffered CR LF lines, numbers without the stream's formatting.
    class Writer {
      public:
        explicit Writer(std::ostream& out) : out_(out) {}
        // The last lines go out here, so the stream's state tells the outcome only after build()
        // has returned.
        ~Writer() { flush(); }
        Writer(const Writer&) = delete;
        Writer& operator=(const Writer&) = delete;

        void line(std::string_view text) {
            buffer_.append(text);
            end_line();
        }
        void line(std::int64_t number) {
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
            buffer_.append(digits, end);
            end_line();
        }

      private:
        void end_line() {
            buffer_.append("\r\n");
            if (buffer_.size() >= (1u << 20)) flush();
        }
        void flush() {
            out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
            buffer_.clear();
        }
        std::ostream& out_;
        std::string buffer_;
    };

    // Folders a new entry may go in: the root three times (it weighs more), then the
    // directories in the order they were made; kept as they are made, so a pick is constant time.
    const std::vector<int>& candidates(int max_depth) const {
        // add_directory asks for max_depth - 1 and gets the folders that may still hold folders;
        // add_file asks for max_depth and gets all of them.
        return max_depth < plan_.max_depth ? shallow_dirs_ : all_dirs_;
    }

    int pick_directory(int max_depth, bool deep) {
        const std::vector<int>& candidates = this->candidates(max_depth);
        // Folders go under the deepest of three, files half the time under the deeper of two: every
        // path number gets entries, and the root keeps some.
        const auto any = [&] {
            return candidates[static_cast<std::size_t>(
                rng_.below(static_cast<int>(candidates.size())))];
        };
        const int a = any();
        if (!deep && rng_.below(2) == 0) return a;
        const int b = any();
        const int c = deep ? any() : a;
        const int ab = depth_of(a) >= depth_of(b) ? a : b;
        return depth_of(ab) >= depth_of(c) ? ab : c;
    }
    int depth_of(int parent) const {
        // The root counts as -1, so entries directly in it get depth 0.
        return parent < 0 ? -1 : entries_[static_cast<std::size_t>(parent)].depth;
    }

    void add_entry(Entry e) {
        const int index = static_cast<int>(entries_.size());
        const int parent = e.parent;
        if (e.directory) {
            all_dirs_.push_back(index);
            if (e.depth < plan_.max_depth - 1) shallow_dirs_.push_back(index);
        }
        entries_.push_back(std::move(e));
        // Both references are taken after push_back, which may move the entries. The link is
        // chosen from the old last child: for an empty folder it is first_child, otherwise that
        // child's next_sibling, so children stay in the order they were made.
        int& last = parent < 0 ? last_root_ : entries_[static_cast<std::size_t>(parent)].last_child;
        int& link = last < 0 ? (parent < 0 ? first_root_
                                           : entries_[static_cast<std::size_t>(parent)].first_child)
                             : entries_[static_cast<std::size_t>(last)].next_sibling;
        link = index;
        last = index;
    }

    Name name(bool directory) {
        const bool japanese = plan_.japanese_names && rng_.below(2) == 0;
        Name n;
        n.serial = ++serial_;
        // A file's extension is drawn before its name, as the maps made so far drew them.
        if (!directory) n.extension = static_cast<std::uint8_t>(rng_.below(8));
        // The bounds are the pool lengths, 10 folder names and 8 file names, and must change with
        // them. A pool longer than 10 would run into the +10: Japanese pick 3 is stored as 13, and
        // name_text gets 3 back with % 10.
        n.pool = static_cast<std::uint8_t>(rng_.below(directory ? 10 : 8) + (japanese ? 10 : 0));
        return n;
    }

    static std::string name_text(const Name& n, bool directory) {
        const bool japanese = n.pool >= 10;
        const std::size_t pick = n.pool % 10u;
        if (directory) {
            const auto& pool = japanese ? kJapaneseDirs : kPlainDirs;
            return std::string(pool[pick]) + (n.serial > 10 ? std::to_string(n.serial) : "");
        }
        const auto& pool = japanese ? kJapaneseFiles : kPlainFiles;
        return std::string(pool[pick]) + std::to_string(n.serial) +
               std::string(kExtensions[n.extension]);
    }

    void add_directory() {
        if (fat_.free() == 0) return;
        Entry e;
        e.parent = pick_directory(plan_.max_depth - 1, true);
        e.depth = static_cast<std::uint8_t>(depth_of(e.parent) + 1);
        e.directory = true;
        e.name = name(true);
        fat_.allocate(1, e.chain);
        add_entry(std::move(e));
    }

    void add_file(std::int32_t per_file, std::int32_t limit) {
        Entry e;
        e.parent = pick_directory(plan_.max_depth, false);
        e.depth = static_cast<std::uint8_t>(depth_of(e.parent) + 1);
        e.name = name(false);
        const std::int64_t cl = plan_.cluster_len;
        const int kind = rng_.below(20);
        if (kind == 0) {
            e.size = 0;  // an empty file: no clusters
        } else {
            // Log-uniform sizes from 100 bytes up to a few times the average file.
            const double hi =
                std::max(200.0, static_cast<double>(per_file) * 12.0 * static_cast<double>(cl));
            // With per_file 10 and clusters of 2048 bytes hi is 245760; a draw of 0.5 then gives
            // the geometric mean, about 4957 bytes, which rounds up to 3 clusters.
            double size =
                std::exp(std::log(100.0) + rng_.unit() * (std::log(hi) - std::log(100.0)));
            std::int64_t clusters = (static_cast<std::int64_t>(size) + cl - 1) / cl;
            const std::int64_t room =
                std::max<std::int64_t>(0, std::min<std::int64_t>(limit - fat_.used(), fat_.free()));
            clusters = std::min({clusters, room, std::int64_t{32000}});
            // Only a lack of room makes this 0, as sizes start near 100 bytes. The file is then
            // left out, though its serial and draws are spent.
            if (clusters == 0) return;
            // One file in eight fills its clusters exactly.
            size = kind < 3 ? static_cast<double>(clusters * cl)
                            : static_cast<double>((clusters - 1) * cl + 1 +
                                                  rng_.below(static_cast<int>(cl)));
            e.size = static_cast<std::int32_t>(std::min<double>(size, 2147483647.0));
            fat_.allocate(static_cast<std::int32_t>(clusters), e.chain);
        }
        add_entry(std::move(e));
    }

    void write(Writer& out) {
        out.line("0/" + plan_.drive + "\\");
        for (const std::int64_t figure :
             {std::int64_t{plan_.sector_len}, std::int64_t{plan_.cluster_len},
              std::int64_t{fat_.free()}, std::int64_t{plan_.total_clusters}})
            out.line(figure);
        std::string dir = "\\";
        for (int i = first_root_; i >= 0; i = entries_[static_cast<std::size_t>(i)].next_sibling)
            write_entry(out, i, dir);
    }

    // `dir` is the entry's folder; it is extended for the children and restored.
    void write_entry(Writer& out, int index, std::string& dir) {
        const Entry& e = entries_[static_cast<std::size_t>(index)];
        if (e.deleted) return;
        const std::size_t dir_size = dir.size();
        dir += name_text(e.name, e.directory);
        if (e.directory) dir += '\\';
        // A file in a top folder reads like 1:\DOCS\setup12.TXT. The text is written out before
        // the children are visited, so they can reuse the same buffer.
        text_ = std::to_string(e.depth) + ":" + dir;
        out.line(text_.find(',') != std::string::npos ? "\"" + text_ + "\"" : text_);
        out.line(e.size);
        for (const Run& run : e.chain) {
            for (std::int32_t c = run.first; c < run.first + run.count; ++c) out.line(c);
        }
        ++written_;
        for (int child = e.first_child; child >= 0;
             child = entries_[static_cast<std::size_t>(child)].next_sibling)
            write_entry(out, child, dir);
        dir.resize(dir_size);
    }

    // Held by reference, so the plan must outlive the Builder, as it does in generate_map.
    const MapPlan& plan_;
    Rng rng_;
    Fat fat_;
    std::vector<Entry> entries_;
    std::vector<int> all_dirs_{-1, -1, -1};
    std::vector<int> shallow_dirs_{-1, -1, -1};
    int first_root_ = -1;
    int last_root_ = -1;
    std::string text_;
    int serial_ = 0;
    int written_ = 0;
};

}  // namespace

GeneratedMap generate_map(std::ostream& out, const MapPlan& plan) {
    return Builder(plan).build(out);
}

MapPlan large_map_plan(std::int32_t total_clusters) {
    MapPlan plan;
    plan.total_clusters = total_clusters;
    plan.cluster_len = total_clusters <= 4096 ? 512 : (total_clusters <= 65000 ? 2048 : 4096);
    // 65000 clusters give 541 folders and 5416 files; the minimums take over below 960 clusters
    // for folders and below 480 for files.
    plan.directories = std::max(8, total_clusters / 120);
    plan.files = std::max(40, total_clusters / 12);
    plan.used_share = 0.85;
    plan.seed = static_cast<std::uint64_t>(total_clusters);
    return plan;
}

}  // namespace mirelt
