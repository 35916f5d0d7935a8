#include "scanner/tree_walk.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "mapformat/map_format.h"

namespace mirelt {

std::string hex_text(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

namespace {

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

// A byte that would break a map record or a path: a control character, quote, backslash,
// slash or DEL.
constexpr bool unsafe_byte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || c == '"' || c == '\\' || c == '/' || u == 0x7F;
}

// Whether any of the eight bytes of `w` is unsafe, without a branch a byte: (x - n * ones)
// & ~x sets the high bit of bytes of x below n, and a byte equal to c is a zero byte of
// w ^ (c * ones). Exact for "any": a borrow only follows a byte that was found.
constexpr bool unsafe_in_word(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    auto below = [&](std::uint64_t x, std::uint64_t bound) { return (x - ones * bound) & ~x; };
    const std::uint64_t found = below(w, 0x20) | below(w ^ (ones * '"'), 1) |
                                below(w ^ (ones * '\\'), 1) | below(w ^ (ones * '/'), 1) |
                                below(w ^ (ones * 0x7F), 1);
    return (found & highs) != 0;
}

// Unsafe bytes in the name that starts at `from` become "_"; false when there were any.
// Names are looked at eight bytes at a time first, as nearly all are clean.
bool clean_name(std::string& path, std::size_t from) {
    bool any = false;
    std::size_t i = from;
    for (; i + 8 <= path.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, path.data() + i, 8);
        any |= unsafe_in_word(w);
    }
    for (; i < path.size(); ++i) any |= unsafe_byte(path[i]);
    if (!any) return true;
    for (i = from; i < path.size(); ++i) {
        if (unsafe_byte(path[i])) path[i] = '_';
    }
    return false;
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

}  // namespace

void TreeWalk::warning(std::string_view path, const std::string& text) {
    volume_.before_output();
    warn_ << "mirelt7: warning: ";
    if (!path.empty()) warn_ << path << ": ";
    warn_ << text << '\n';
    ++summary_.warnings;
}

void TreeWalk::check_image_size(std::uint64_t holds, std::uint64_t volume_bytes) {
    if (holds >= volume_bytes) return;
    warning("", "the image is truncated: it holds " + std::to_string(holds) + " of the volume's " +
                    std::to_string(volume_bytes) + " bytes; the missing part reads as zeros");
}

void TreeWalk::report_chain_end(std::uint32_t max_cluster) {
    const Chain& chain = chain_;
    std::uint32_t last = chain.clusters.empty() ? 0 : chain.clusters.back();
    auto at = [&] { return "after cluster " + std::to_string(last) + "; the chain stops there"; };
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
            entry_warning("the chain reaches the reserved value " + hex_text(chain.stop_value) +
                          " " + at());
            break;
        case ChainEnd::out_of_range:
            entry_warning("the chain points to cluster " + std::to_string(chain.stop_value) +
                          ", past the last cluster " + std::to_string(max_cluster) + ", " + at());
            break;
        case ChainEnd::loop:
            entry_warning("the chain loops back to cluster " + std::to_string(chain.stop_value) +
                          " " + at());
            break;
    }
}

bool TreeWalk::start_in_range(const DirEntry& entry, std::uint32_t max) {
    if (entry.start == 0) {
        if (entry.directory) {
            entry_warning("directory with start cluster 0; it is not walked");
        } else if (entry.size > 0) {
            entry_warning("start cluster 0 with a size of " + std::to_string(entry.size) +
                          " bytes; no clusters listed");
        }
        return false;
    }
    if (entry.start < 2 || entry.start > max) {
        entry_warning("start cluster " + std::to_string(entry.start) + " is out of range (2 to " +
                      std::to_string(max) + "); no clusters listed");
        return false;
    }
    return true;
}

void TreeWalk::report_sharing(const DirEntry& entry) {
    if (chain_.end != ChainEnd::shared) return;
    if (entry.directory && chain_.clusters.empty()) {
        entry_warning("the directory leads back to one already walked (cluster " +
                      std::to_string(chain_.stop_value) + "); not walked again");
    } else {
        entry_warning("shares clusters with an earlier entry, from cluster " +
                      std::to_string(chain_.stop_value) +
                      " on; they are listed for the earlier one only");
    }
}

void TreeWalk::check_size(const DirEntry& entry, std::uint32_t cluster_bytes,
                          std::string_view listed) {
    if (entry.directory || chain_.end != ChainEnd::end) return;
    std::uint64_t cl = cluster_bytes;
    std::uint64_t expected = (entry.size + cl - 1) / cl;
    if (expected != chain_.clusters.size()) {
        entry_warning("size " + std::to_string(entry.size) + " needs " + std::to_string(expected) +
                      " clusters, the chain has " + std::to_string(chain_.clusters.size()) + "; " +
                      std::string(listed));
    }
}

std::vector<std::uint8_t> TreeWalk::read_directory_bytes(
    BlockSource& volume, const std::vector<std::uint32_t>& clusters, std::uint64_t heap_offset,
    std::uint32_t cluster_bytes, std::uint64_t max_bytes, std::string_view family) {
    const std::size_t cluster = cluster_bytes;
    std::size_t count = clusters.size();
    const auto limit = static_cast<std::size_t>((max_bytes + cluster - 1) / cluster);
    if (count > limit) {
        entry_warning("directory of " + std::to_string(count) + " clusters is longer than any " +
                      std::string(family) + " directory; only the first " + std::to_string(limit) +
                      " are read");
        count = limit;
    }
    std::vector<std::uint8_t> bytes(count * cluster, 0);
    // Runs of consecutive clusters in one read each.
    for (std::size_t i = 0; i < count;) {
        std::size_t j = i + 1;
        while (j < count && clusters[j] == clusters[j - 1] + 1) ++j;
        volume.read(heap_offset + std::uint64_t{clusters[i] - 2} * cluster,
                    std::span<std::uint8_t>(bytes.data() + i * cluster, (j - i) * cluster));
        i = j;
    }
    return bytes;
}

void TreeWalk::show() {
    if (options_.show_paths || options_.show_chains) volume_.before_output();
    if (options_.show_paths) out_ << shown_ << '\n';
    if (options_.show_chains) out_ << "  " << chain_ranges(chain_.clusters) << '\n';
}

void TreeWalk::start_at_root() {
    if (options_.progress) options_.progress->enter_tree();
    path_ = "\\";
    shown_ = path_;
}

void TreeWalk::list_root() {
    map_.entry(0, path_, 0, chain_.clusters);
    ++summary_.entries;
    if (options_.progress) options_.progress->listed(chain_.clusters.size());
}

void TreeWalk::walk(DirContents root_contents) {
    Frame root;
    root.contents = std::move(root_contents);
    root.path_length = path_.size();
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
            frame.contents = volume_.read_directory();
            stack.push_back(std::move(frame));
        }
    }
}

// Appends the entry's name to the path and sets the text it is shown by.
void TreeWalk::enter_name(const DirEntry& entry, std::string_view name) {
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

// Lists one entry; true for a directory that is to be walked (the chain holds its
// clusters and path_ its path).
bool TreeWalk::visit(const DirEntry& entry, std::string_view name, int depth) {
    enter_name(entry, name);
    ++summary_.entries;
    volume_.follow(entry);
    map_.entry(std::min(depth, map_format::kMaxPathNumber), shown_,
               entry.directory ? 0 : entry.size, chain_.clusters);
    if (options_.progress) options_.progress->listed(chain_.clusters.size());
    show();
    return entry.directory && !chain_.clusters.empty();
}

}  // namespace mirelt
