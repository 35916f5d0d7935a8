/*
 * Builds a complete exFAT volume in an image file without mounting it. The constructor lets
 * mkfs.exfat format the volume and, with an offset, copies it into a partition; folder, file and
 * deleted then add nodes to a tree in memory. write reads the formatted volume back, walks the
 * tree from the root to give out clusters and write directory entries, and stores the FAT and
 * bitmap last. Until then both tables and the allocation cursor are shared state in memory. Calls
 * that damage the volume rely on places write recorded, so they come after it.
 */
#include "tests/scanner/exfat_image.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "tests/scanner/fat_fixture.h"

namespace mirelt::test {
namespace {

std::uint32_t get32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint64_t get64(const std::vector<std::uint8_t>& b, std::size_t at) {
    return get32(b, at) | (std::uint64_t{get32(b, at + 4)} << 32);
}
void put16(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}
void put64(std::uint8_t* p, std::uint64_t v) {
    put32(p, static_cast<std::uint32_t>(v));
    put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// UTF-16 of a UTF-8 name (the tests' names are well formed).
std::vector<std::uint16_t> utf16(const std::string& s) {
    std::vector<std::uint16_t> out;
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t more = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        std::uint32_t cp = more == 0 ? c : c & (0x3F >> more);
        for (std::size_t k = 1; k <= more; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        i += more + 1;
        // Code points past the 16-bit range become a surrogate pair. For U+1F600 the remainder is
        // 0xF600, which gives 0xD83D and 0xDE00, so the character counts as two units.
        if (cp >= 0x10000) {
            out.push_back(static_cast<std::uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<std::uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<std::uint16_t>(cp));
        }
    }
    return out;
}

// Rotates the 16-bit sum right by one bit and adds the next byte. Bytes 2 and 3 are passed over
// because the result is stored there, which lets reseal compute it again from a finished set.
std::uint16_t set_checksum(const std::vector<std::uint8_t>& set) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < set.size(); ++i) {
        if (i != 2 && i != 3) {
            sum = static_cast<std::uint16_t>(((sum & 1) << 15) + (sum >> 1) + set[i]);
        }
    }
    return sum;
}

// The size of a set before it is built: the file and stream entries plus one name entry for each
// 15 units begun. 16 units give (16 + 14) / 15 = 2 name entries, so 128 bytes. It has to agree
// with entry_set, since lay_out sizes a folder's clusters by it.
std::size_t set_bytes(const std::string& name) {
    return 32 * (2 + (utf16(name).size() + 14) / 15);
}

constexpr std::uint32_t end_of_chain = 0xFFFFFFFF;

}  // namespace

ExfatImage::ExfatImage(const TempDir& dir, const std::string& name, std::uint64_t size_bytes,
                       std::uint32_t cluster_bytes, const std::string& label, std::uint64_t offset,
                       Table table)
    : path_(dir.file(name)), offset_(offset), cluster_bytes_(cluster_bytes) {
    Node root;
    root.directory = true;
    // The root has to be nodes_[0]: lay_out starts there, and node takes index 0 to mean that no
    // child was found.
    nodes_.push_back(root);
    const std::string volume = offset ? dir.file(name + ".volume") : path_;
    // A GUID partition table keeps its backup in the disk's last sectors.
    const std::uint64_t volume_bytes =
        size_bytes - offset - (table == Table::gpt && offset ? offset : 0);
    must_run("truncate -s " + std::to_string(volume_bytes) + " " + quote(volume) +
             " && mkfs.exfat -c " + std::to_string(cluster_bytes) +
             // The default 1 MiB alignment does not fit a small volume.
             (volume_bytes < (std::uint64_t{8} << 20) ? " -b 4K" : "") +
             (label.empty() ? "" : " -L " + quote(label)) + " " + quote(volume) + " >/dev/null");
    // The partition tools count in 512-byte sectors, so the offset must be a multiple of 512. dd
    // needs notrunc, or it would cut off what lies after the volume. The newly extended file reads
    // as zeros, so sparse may leave zero blocks out.
    if (offset) {
        const std::string start = std::to_string(offset / 512);
        const std::string script = table == Table::gpt
                                       ? "label: gpt\nstart=" + start +
                                             ", size=" + std::to_string(volume_bytes / 512) +
                                             ", type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n"
                                       : "start=" + start + ", type=7\n";
        must_run("truncate -s " + std::to_string(size_bytes) + " " + quote(path_) + " && printf '" +
                 script + "' | sfdisk -q " + quote(path_) + " >/dev/null && dd if=" +
                 quote(volume) + " of=" + quote(path_) + " bs=512 seek=" + start +
                 " conv=notrunc,sparse status=none && rm " + quote(volume));
    }
}

// Walks the path part by part and returns the index of the node for its last part. Folders missing
// on the way are added with the default chained layout. The last part adds a new node even if one
// of that name exists, so a folder has to be declared before anything is put inside it.
std::size_t ExfatImage::node(const std::string& path, bool directory) {
    std::size_t at = 0;
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = path.find('/', from);
        const std::string part =
            path.substr(from, slash == std::string::npos ? slash : slash - from);
        const bool last = slash == std::string::npos;
        std::size_t found = 0;
        for (std::size_t c : nodes_[at].children) {
            if (nodes_[c].name == part && !nodes_[c].deleted) found = c;
        }
        if (found == 0 || last) {
            Node n;
            n.name = part;
            n.directory = last ? directory : true;
            nodes_.push_back(n);
            found = nodes_.size() - 1;
            // Indexed anew after the push_back, which may have moved the nodes; a reference taken
            // before it would dangle.
            nodes_[at].children.push_back(found);
        }
        at = found;
        if (last) return at;
        from = slash + 1;
    }
}

void ExfatImage::folder(const std::string& path, Layout layout) {
    nodes_[node(path, true)].layout = layout;
}

void ExfatImage::file(const std::string& path, std::uint64_t size, Layout layout) {
    Node& n = nodes_[node(path, false)];
    n.size = size;
    n.layout = layout;
}

void ExfatImage::deleted(const std::string& path, std::uint64_t size) {
    Node& n = nodes_[node(path, false)];
    n.size = size;
    n.deleted = true;
}

// Here at counts from the volume's start, and the partition's offset is added. A short or failed
// read is recorded with EXPECT, as ASSERT needs a function returning void, so the caller still
// goes on with the buffer.
std::vector<std::uint8_t> ExfatImage::read_at(std::uint64_t at, std::size_t n) const {
    std::vector<std::uint8_t> bytes(n);
    const int fd = ::open(path_.c_str(), O_RDONLY);
    EXPECT_EQ(::pread(fd, bytes.data(), n, static_cast<off_t>(offset_ + at)),
              static_cast<ssize_t>(n));
    ::close(fd);
    return bytes;
}

void ExfatImage::write_at(std::uint64_t at, const std::vector<std::uint8_t>& bytes) const {
    const int fd = ::open(path_.c_str(), O_WRONLY);
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset_ + at)),
              static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Heap clusters are numbered from 2, so cluster 2 lies right at heap_offset_. A smaller c would
// wrap around in the unsigned subtraction.
std::uint64_t ExfatImage::cluster_at(std::uint32_t c) const {
    return heap_offset_ + std::uint64_t{c - 2} * cluster_bytes_;
}

// Loads what mkfs.exfat decided: geometry, FAT, root entries, bitmap and up-case table. allocate,
// chain and entry_set work from these copies, so it has to run before lay_out.
void ExfatImage::read_volume() {
    const std::vector<std::uint8_t> boot = read_at(0, 512);
    // Bytes 108 and 109 hold shifts, not sizes: 9 and 3 mean 512-byte sectors and clusters of 512
    // << 3 = 4096 bytes.
    sector_bytes_ = 1u << boot[108];
    ASSERT_EQ(sector_bytes_ << boot[109], cluster_bytes_) << "mkfs.exfat chose another size";
    fat_offset_ = std::uint64_t{get32(boot, 80)} * sector_bytes_;
    heap_offset_ = std::uint64_t{get32(boot, 88)} * sector_bytes_;
    cluster_count_ = get32(boot, 92);
    root_cluster_ = get32(boot, 96);
    const std::vector<std::uint8_t> fat = read_at(fat_offset_, (cluster_count_ + 2) * 4);
    fat_.resize(cluster_count_ + 2);
    for (std::size_t i = 0; i < fat_.size(); ++i) fat_[i] = get32(fat, i * 4);

    // mkfs.exfat's root: one cluster with the label, bitmap and up-case entries.
    root_head_ = read_at(cluster_at(root_cluster_), cluster_bytes_);
    std::size_t used = 0;
    while (used < root_head_.size() && root_head_[used] != 0) used += 32;
    // Type 0 ends a directory, so cutting there lets lay_out append its sets straight after the
    // entries already present.
    root_head_.resize(used);
    std::uint32_t bitmap_start = 0, upcase_start = 0;
    std::uint64_t upcase_length = 0;
    for (std::size_t at = 0; at < used; at += 32) {
        if (root_head_[at] == 0x81) bitmap_start = get32(root_head_, at + 20);
        if (root_head_[at] == 0x82) {
            upcase_start = get32(root_head_, at + 20);
            upcase_length = get64(root_head_, at + 24);
        }
    }
    for (std::uint32_t c = bitmap_start; c >= 2 && c <= cluster_count_ + 1; c = fat_[c]) {
        bitmap_clusters_.push_back(c);
    }
    bitmap_.assign(bitmap_clusters_.size() * cluster_bytes_, 0);
    for (std::size_t i = 0; i < bitmap_clusters_.size(); ++i) {
        std::vector<std::uint8_t> part = read_at(cluster_at(bitmap_clusters_[i]), cluster_bytes_);
        std::copy(part.begin(), part.end(), bitmap_.begin() + i * cluster_bytes_);
    }
    // The up-case table as stored: capitals, and 0xFFFF with a count of unchanged ones.
    std::vector<std::uint8_t> table;
    for (std::uint32_t c = upcase_start; table.size() < upcase_length; c = fat_[c]) {
        std::vector<std::uint8_t> part = read_at(cluster_at(c), cluster_bytes_);
        table.insert(table.end(), part.begin(), part.end());
    }
    upper_.resize(65536);
    for (std::uint32_t i = 0; i < 65536; ++i) upper_[i] = static_cast<std::uint16_t>(i);
    std::uint32_t ch = 0;
    for (std::size_t at = 0; at + 1 < upcase_length && ch < 65536; at += 2) {
        const std::uint32_t v = table[at] | (table[at + 1] << 8);
        // A run marker: the next value is how many characters to pass over. With ch at 0x7B, a
        // count of 5 moves it to 0x80. The extra step of at skips the marker's partner, which is
        // no character itself.
        if (v == 0xFFFF) {
            ch += table[at + 2] | (table[at + 3] << 8);
            at += 2;
        } else {
            upper_[ch++] = static_cast<std::uint16_t>(v);
        }
    }
}

// Gives out count clusters, marks them used in bitmap_ and links them in fat_, except for a run,
// whose NoFatChain flag makes readers count up from the first cluster. cursor_ rests on the first
// free cluster, so the gaps of a fragmented file are open to later calls.
std::vector<std::uint32_t> ExfatImage::allocate(std::uint64_t count, Layout layout) {
    auto used = [&](std::uint32_t c) { return (bitmap_[(c - 2) / 8] >> ((c - 2) % 8)) & 1; };
    auto take = [&](std::uint32_t c) { bitmap_[(c - 2) / 8] |= 1 << ((c - 2) % 8); };
    const std::uint32_t last = cluster_count_ + 1;
    std::vector<std::uint32_t> out;
    if (count == 0) return out;
    while (cursor_ <= last && used(cursor_)) ++cursor_;
    if (layout == Layout::fragmented) {
        bool skip = false;
        for (std::uint32_t c = cursor_; c <= last && out.size() < count; ++c) {
            if (used(c)) continue;
            // Takes every other free cluster: 10, 12 and 14 if all from 10 on are free. Once more
            // are wanted than half of those left, the skipping stops, so that a nearly full image
            // can still serve the request.
            if (!skip || count - out.size() > (last - c) / 2) out.push_back(c);
            skip = !skip;
        }
    } else {
        std::uint32_t start = cursor_;
        // Looks for count free clusters in a row: a used one moves the start behind it, and the
        // loop ends when the window from start to c is long enough.
        for (std::uint32_t c = cursor_; c <= last && c - start < count; ++c) {
            if (used(c)) start = c + 1;
        }
        for (std::uint32_t c = start; c - start < count && c <= last; ++c) out.push_back(c);
    }
    EXPECT_EQ(out.size(), count) << "the test image is full";
    for (std::uint32_t c : out) take(c);
    if (layout != Layout::run) chain(out);
    return out;
}

void ExfatImage::chain(const std::vector<std::uint32_t>& clusters) {
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        fat_[clusters[i]] = i + 1 < clusters.size() ? clusters[i + 1] : end_of_chain;
    }
}

// Builds one set of 32-byte entries: file, stream, then the names. The vector starts zeroed, so
// fields not set here and the unused tail of the last name entry are 0.
std::vector<std::uint8_t> ExfatImage::entry_set(const Node& n, std::uint32_t first,
                                                std::uint64_t length) {
    const std::vector<std::uint16_t> name = utf16(n.name);
    const std::size_t names = (name.size() + 14) / 15;
    std::vector<std::uint8_t> set(32 * (2 + names), 0);
    std::uint8_t* file = set.data();
    std::uint8_t* stream = file + 32;
    file[0] = 0x85;
    file[1] = static_cast<std::uint8_t>(1 + names);
    put16(file + 4, n.directory ? 0x10 : 0x20);
    // 2024-05-06 07:08:10 for the creation, modification and access times.
    const std::uint32_t stamp = (44u << 25) | (5u << 21) | (6u << 16) | (7u << 11) | (8u << 5) | 5u;
    // The year counts from 1980, so 44 is 2024, and seconds are stored halved, so 5 is 10.
    put32(file + 8, stamp);
    put32(file + 12, stamp);
    put32(file + 16, stamp);
    stream[0] = 0xC0;
    // Bit 0 says that clusters can be allocated, bit 1 that there is no FAT chain. An empty file
    // has no run to describe, so it gets 1 whatever its layout.
    stream[1] = static_cast<std::uint8_t>(1 | (n.layout == Layout::run && length ? 2 : 0));
    stream[3] = static_cast<std::uint8_t>(name.size());
    std::uint16_t hash = 0;
    for (std::uint16_t c : name) {
        const std::uint16_t u = upper_[c];
        for (std::uint8_t byte :
             {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)}) {
            hash = static_cast<std::uint16_t>(((hash & 1) << 15) + (hash >> 1) + byte);
        }
    }
    put16(stream + 4, hash);
    put64(stream + 8, length);
    put32(stream + 20, first);
    put64(stream + 24, length);
    for (std::size_t k = 0; k < names; ++k) {
        std::uint8_t* e = stream + 32 * (k + 1);
        e[0] = 0xC1;
        for (std::size_t u = 0; u < 15 && k * 15 + u < name.size(); ++u) {
            put16(e + 2 + 2 * u, name[k * 15 + u]);
        }
    }
    // Comes after every other field, as the sum covers them all. For a deleted set it is still
    // taken with the in-use bits on; clearing bit 7 then turns 0x85, 0xC0 and 0xC1 into 0x05, 0x40
    // and 0x41.
    put16(file + 2, set_checksum(set));
    if (n.deleted) {
        for (std::size_t at = 0; at < set.size(); at += 32) set[at] &= 0x7F;
    }
    return set;
}

// Lays out one directory: allocates for each child, writes this directory's sets, then recurses
// into its folders. The allocation must come first because the entries name the clusters. File
// contents are not written; their clusters are just reserved.
void ExfatImage::lay_out(std::size_t index, const std::string& path,
                         const std::vector<std::uint32_t>& own) {
    std::vector<std::uint8_t> bytes = index == 0 ? root_head_ : std::vector<std::uint8_t>();
    std::vector<std::pair<std::size_t, std::vector<std::uint32_t>>> folders;
    std::map<std::string, std::size_t> at;  // each set's place in the directory
    for (std::size_t c : nodes_[index].children) {
        const Node n = nodes_[c];
        std::uint64_t length = n.size;
        std::vector<std::uint32_t> clusters;
        if (n.directory) {
            std::size_t inside = 0;
            // A folder's length stands in its parent's entry, so it is worked out from the
            // children's names before they are laid out. An empty folder still gets one cluster.
            for (std::size_t g : n.children) inside += set_bytes(nodes_[g].name);
            const std::uint64_t count =
                std::max<std::uint64_t>(1, (inside + cluster_bytes_ - 1) / cluster_bytes_);
            clusters = allocate(count, n.layout);
            length = count * cluster_bytes_;
        } else if (!n.deleted) {
            clusters = allocate((n.size + cluster_bytes_ - 1) / cluster_bytes_, n.layout);
        }
        // A deleted set keeps the cluster it had; nothing holds it now.
        const std::uint32_t first = clusters.empty() ? (n.deleted ? cursor_ : 0) : clusters[0];
        const std::vector<std::uint8_t> set = entry_set(n, first, length);
        const std::string child_path = path.empty() ? n.name : path + "/" + n.name;
        at[child_path] = bytes.size();
        bytes.insert(bytes.end(), set.begin(), set.end());
        if (!n.deleted) clusters_[child_path] = clusters;
        if (n.directory) folders.emplace_back(c, clusters);
    }
    std::vector<std::uint32_t> mine = own;
    if (index == 0) {
        // The root began as one cluster. If the sets outgrow it, more are allocated after all its
        // children's, and chain(mine) links them behind root_cluster_, replacing its end mark.
        mine = {root_cluster_};
        const std::uint64_t needed = (bytes.size() + cluster_bytes_ - 1) / cluster_bytes_;
        if (needed > 1) {
            std::vector<std::uint32_t> more = allocate(needed - 1, Layout::chained);
            mine.insert(mine.end(), more.begin(), more.end());
            chain(mine);
        }
        clusters_[""] = mine;
    }
    bytes.resize(mine.size() * cluster_bytes_, 0);
    for (const auto& [name, place] : at) {
        // A place in the directory becomes one on disk through the cluster list, which may have
        // gaps. With 4096-byte clusters, place 4128 lies 32 bytes into mine[1].
        set_offsets_[name] = cluster_at(mine[place / cluster_bytes_]) + place % cluster_bytes_;
    }
    for (std::size_t i = 0; i < mine.size(); ++i) {
        write_at(cluster_at(mine[i]),
                 std::vector<std::uint8_t>(bytes.begin() + i * cluster_bytes_,
                                           bytes.begin() + (i + 1) * cluster_bytes_));
    }
    for (const auto& [child, clusters] : folders) {
        lay_out(child, path.empty() ? nodes_[child].name : path + "/" + nodes_[child].name,
                clusters);
    }
}

void ExfatImage::write_back() {
    std::vector<std::uint8_t> fat(fat_.size() * 4);
    for (std::size_t i = 0; i < fat_.size(); ++i) put32(fat.data() + i * 4, fat_[i]);
    write_at(fat_offset_, fat);
    write_bitmap();
}

void ExfatImage::write_bitmap() const {
    for (std::size_t i = 0; i < bitmap_clusters_.size(); ++i) {
        write_at(cluster_at(bitmap_clusters_[i]),
                 std::vector<std::uint8_t>(bitmap_.begin() + i * cluster_bytes_,
                                           bitmap_.begin() + (i + 1) * cluster_bytes_));
    }
}

void ExfatImage::write() {
    read_volume();
    // A failed ASSERT in read_volume leaves that function alone, so write has to stop by itself
    // before it uses half-read tables.
    if (testing::Test::HasFatalFailure()) return;
    lay_out(0, "", {});
    write_back();
    // fsck.exfat reads a whole image, not a partition of one.
    std::string volume = path_;
    if (offset_) {
        volume = path_ + ".check";
        must_run("dd if=" + quote(path_) + " of=" + quote(volume) +
                 " bs=512 skip=" + std::to_string(offset_ / 512) + " conv=sparse status=none");
    }
    ChildOutcome fsck = run("fsck.exfat -n " + quote(volume));
    EXPECT_EQ(fsck.status, 0) << fsck.out;
    EXPECT_NE(fsck.out.find("clean"), std::string::npos) << fsck.out;
    if (offset_) must_run("rm " + quote(volume));
}

void ExfatImage::patch32(std::uint64_t at, std::uint32_t value) const {
    std::vector<std::uint8_t> bytes(4);
    put32(bytes.data(), value);
    write_at(at, bytes);
}

void ExfatImage::patch64(std::uint64_t at, std::uint64_t value) const {
    std::vector<std::uint8_t> bytes(8);
    put64(bytes.data(), value);
    write_at(at, bytes);
}

// Unlike patch32 and patch64 this changes the copy in memory too, so used_clusters leaves the
// cluster out afterwards.
void ExfatImage::free_in_bitmap(std::uint32_t cluster) {
    bitmap_[(cluster - 2) / 8] &= static_cast<std::uint8_t>(~(1u << ((cluster - 2) % 8)));
    write_bitmap();
}

void ExfatImage::reseal(const std::string& path) const {
    const std::uint64_t at = set_offset(path);
    // The first entry is read to learn the count in byte 1, then the whole set. A patched count is
    // followed: 1 means a sum over two entries, 64 bytes.
    std::vector<std::uint8_t> set = read_at(at, 32);
    set = read_at(at, 32 * (std::size_t{set[1]} + 1));
    std::vector<std::uint8_t> sum(2);
    put16(sum.data(), set_checksum(set));
    write_at(at + 2, sum);
}

std::uint32_t ExfatImage::used_clusters() const {
    std::uint32_t used = 0;
    for (std::uint32_t c = 2; c <= cluster_count_ + 1; ++c) {
        used += (bitmap_[(c - 2) / 8] >> ((c - 2) % 8)) & 1;
    }
    return used;
}

void fill_exfat_tree(ExfatImage& image) {
    using Layout = ExfatImage::Layout;
    // Sizes scale with the cluster: 3 * cl + 1 makes four clusters and 6 * cl - 7 makes six,
    // whatever cl is. Folders with a layout of their own come before the files inside them, as
    // node requires.
    const std::uint64_t cl = image.cluster_bytes();
    image.file("readme.txt", 100, Layout::run);
    image.file("empty.dat", 0, Layout::run);
    image.file("chained.bin", 3 * cl + 1, Layout::chained);
    image.file("run.bin", 5 * cl, Layout::run);
    image.deleted("gone.txt", 2 * cl);
    image.folder("docs", Layout::run);
    image.file("docs/frag-a.bin", 6 * cl - 7, Layout::fragmented);
    image.file("docs/frag-b.bin", 4 * cl, Layout::fragmented);
    image.file("docs/日本語のファイル名.txt", cl + 3, Layout::chained);
    image.file(
        "docs/A file name that is longer than the fifteen characters of one entry, "
        "twice over and more.text",
        2 * cl, Layout::run);
    image.deleted("docs/removed.bin", cl);
    image.folder("写真/2024年", Layout::chained);
    image.file("写真/2024年/ｆｕｌｌｗｉｄｔｈ.jpg", 9 * cl, Layout::fragmented);
    image.file("写真/2024年/smile😀.png", cl / 2 + 1, Layout::chained);
    std::string deep;
    for (int level = 0; level < 9; ++level) {
        deep += (deep.empty() ? "" : "/") + std::string("level") + std::to_string(level);
        image.folder(deep, level % 2 ? Layout::run : Layout::chained);
    }
    image.file(deep + "/bottom.txt", 2 * cl, Layout::fragmented);
    // A folder of more sets than one small cluster holds.
    for (int i = 0; i < 40; ++i) {
        // The folder "many" is made on the way, as a chained one. Each name takes two name
        // entries, so 40 sets of 128 bytes are 5120 bytes: ten clusters of 512, or two of 4096.
        image.file("many/file number " + std::to_string(i) + ".txt", 10 + i,
                   i % 3 == 0 ? Layout::fragmented : Layout::run);
    }
}

}  // namespace mirelt::test
