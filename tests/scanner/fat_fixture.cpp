/*
 * Builds FAT disk images by running command-line tools through a shell, and reads the results back
 * for tests to compare. The image file at path_ is the state the FatImage methods share, so each
 * call sees what earlier calls left on disk. The tree functions fill an image with a known layout,
 * mshowfat and fsck report clusters and geometry as the outside tools see them, and read_map
 * parses a cluster map text into entries. Image paths use slashes and map paths use backslashes,
 * with map_path and mtools_path converting between them. Problems are mostly recorded as non-fatal
 * test failures, so a helper usually carries on after one.
 */
#include "tests/scanner/fat_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace mirelt::test {

// Makes one shell word of any text. Nothing is special inside single quotes except the quote
// itself, which has to close the string, add an escaped quote and open it again: it's becomes
// 'it'\''s'.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// The braces make both redirections cover the whole command, including each side of an && as in
// put_many. Error text is merged into the output, so it shows up in failure messages.
ChildOutcome run(const std::string& command) {
    // mtools must not read the user's settings or ask about drive geometry; names are UTF-8.
    // No input: a tool that would ask a question fails instead of waiting.
    return run_shell("export MTOOLSRC=/dev/null MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8; { " + command +
                     "; } </dev/null 2>&1");
}

// A non-zero status marks the test as failed but does not stop it, so the caller still gets
// whatever was printed and goes on.
std::string must_run(const std::string& command) {
    const ChildOutcome r = run(command);
    EXPECT_EQ(r.status, 0) << command << "\n" << r.out;
    return r.out;
}

// With offset 0 the whole file is the volume; otherwise a partition table comes first and the
// volume starts at that byte. A non-zero offset must be a multiple of 512, because the divisions
// below drop the remainder, and smaller than size_bytes, because the subtraction is unsigned.
FatImage::FatImage(const TempDir& dir, const std::string& name, std::uint64_t size_bytes,
                   const std::string& mkfs_args, std::uint64_t offset)
    : dir_(dir), path_(dir.file(name)), offset_(offset) {
    if (offset == 0) {
        must_run("truncate -s " + std::to_string(size_bytes) + " " + quote(path_));
        must_run("mkfs.fat " + mkfs_args + " " + quote(path_));
    } else {
        // The volume is made in a file of its own and put into place after the table.
        std::string part = path_ + ".part";
        must_run("truncate -s " + std::to_string(size_bytes - offset) + " " + quote(part));
        must_run("mkfs.fat " + mkfs_args + " " + quote(part));
        must_run("truncate -s " + std::to_string(size_bytes) + " " + quote(path_));
        // sfdisk counts in 512-byte sectors here. An image of 64 MiB with offset 1 MiB gives
        // start=2048, size=129024.
        must_run("printf 'start=" + std::to_string(offset / 512) +
                 ", size=" + std::to_string((size_bytes - offset) / 512) +
                 ", type=c\\n' | sfdisk -q " + quote(path_));
        // seek_bytes makes seek a byte count instead of a count of 1M blocks. notrunc keeps the
        // table and the full length already in the file; sparse skips blocks of zeros, which the
        // extended file already reads as.
        must_run("dd if=" + quote(part) + " of=" + quote(path_) + " bs=1M seek=" +
                 std::to_string(offset) + " oflag=seek_bytes conv=notrunc,sparse status=none");
        std::filesystem::remove(part);
    }
}

// mtools takes a byte offset after @@, as in disk.img@@1048576. The suffix is quoted together with
// the path so that both stay one argument.
std::string FatImage::mtools_image() const {
    return quote(offset_ ? path_ + "@@" + std::to_string(offset_) : path_);
}

// The :: prefix names the image given with -i. Parent directories are not created, so they must be
// made first.
void FatImage::mkdir(const std::string& path) const {
    must_run("mmd -i " + mtools_image() + " " + quote("::" + path));
}

namespace {

// Repeats an 18-byte line and cuts it to the exact size: for 40 bytes, three lines give 54 and the
// last 14 are dropped. Size 0 gives an empty file.
void make_source(const std::string& file, std::size_t size) {
    std::ofstream out(file, std::ios::binary);
    std::string line = "Mirelt7 test data\n";
    std::string data;
    data.reserve(size);
    while (data.size() < size) data += line;
    data.resize(size);
    out << data;
}

}  // namespace

// -o replaces an existing file without asking, which matters because commands get no input. The
// content passes through a temporary file of fixed name that is removed afterwards.
void FatImage::put(const std::string& path, std::size_t size) const {
    std::string src = dir_.file("put.src");
    make_source(src, size);
    must_run("mcopy -o -i " + mtools_image() + " " + quote(src) + " " + quote("::" + path));
    std::filesystem::remove(src);
}

// Copies all files with a single mcopy, in list order. Names must be plain file names, since no
// subdirectories are made in the source directory, and the target directory must already exist in
// the image.
void FatImage::put_many(const std::string& dir,
                        const std::vector<std::pair<std::string, std::size_t>>& files) const {
    std::string src = dir_.file("put-many");
    std::filesystem::create_directory(src);
    std::string command = "cd " + quote(src) + " && mcopy -o -i " + mtools_image();
    for (const auto& [name, size] : files) {
        make_source((std::filesystem::path(src) / name).string(), size);
        command += ' ';
        command += quote(name);
    }
    must_run(command + " " + quote("::" + dir + "/"));
    std::filesystem::remove_all(src);
}

void FatImage::remove(const std::string& path) const {
    must_run("mdel -i " + mtools_image() + " " + quote("::" + path));
}

// Returns each path's cluster numbers in chain order. Output lines are matched to paths by
// position, with the path prefix checked on each. A path listed twice would get its clusters
// appended twice.
std::map<std::string, std::vector<std::uint32_t>> FatImage::mshowfat(
    const std::vector<std::string>& paths) const {
    std::map<std::string, std::vector<std::uint32_t>> chains;
    // A few hundred paths a call keeps the command line short.
    for (std::size_t from = 0; from < paths.size(); from += 200) {
        std::string command = "mshowfat -i " + mtools_image();
        std::size_t to = std::min(paths.size(), from + 200);
        for (std::size_t i = from; i < to; ++i) command += " " + quote("::" + paths[i]);
        std::istringstream lines(must_run(command));
        std::string line;
        std::size_t i = from;
        while (std::getline(lines, line) && i < to) {
            if (line.empty()) continue;
            std::string prefix = "::" + paths[i];
            EXPECT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
            // Indexing creates the map entry even if no extent follows, so a file without clusters
            // appears with an empty chain.
            std::vector<std::uint32_t>& chain = chains[paths[i]];
            // The search starts behind the path, so a '<' in the name cannot be taken for an
            // extent. The text <5-7> <9> yields 5, 6, 7, 9.
            for (std::size_t at = line.find('<', prefix.size()); at != std::string::npos;
                 at = line.find('<', at + 1)) {
                unsigned long a = 0, b = 0;
                int n = std::sscanf(line.c_str() + at, "<%lu-%lu>", &a, &b);
                if (n < 1) continue;
                // A single cluster is printed without a dash, so only one number is read and the
                // range ends where it starts.
                if (n == 1) b = a;
                for (unsigned long c = a; c <= b; ++c)
                    chain.push_back(static_cast<std::uint32_t>(c));
            }
            ++i;
        }
        EXPECT_EQ(i, to) << "mshowfat gave fewer lines than paths";
    }
    return chains;
}

// fsck.fat expects the volume at byte 0 of its file, so a volume behind a partition table is first
// copied out to a temporary file.
FatImage::FsckCounts FatImage::fsck() const {
    std::string target = path_;
    if (offset_) {
        target = path_ + ".volume";
        must_run("dd if=" + quote(path_) + " of=" + quote(target) + " bs=1M skip=" +
                 std::to_string(offset_) + " iflag=skip_bytes conv=sparse status=none");
    }
    // Uses run rather than must_run: fsck.fat exits non-zero when it finds errors, and the counts
    // are still wanted then. -n keeps it from changing the image.
    std::string out = run("fsck.fat -n -v " + quote(target)).out;
    if (offset_) std::filesystem::remove(target);
    FsckCounts counts;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned long a = 0, b = 0;
        if (line.find("data clusters") != std::string::npos) {
            std::sscanf(line.c_str(), "%lu", &a);
            counts.data_clusters = static_cast<std::uint32_t>(a);
        }
        if (line.find("bytes per logical sector") != std::string::npos) {
            std::sscanf(line.c_str(), "%lu", &a);
            counts.sector_bytes = static_cast<std::uint32_t>(a);
        }
        if (line.find("bytes per cluster") != std::string::npos) {
            std::sscanf(line.c_str(), "%lu", &a);
            counts.cluster_bytes = static_cast<std::uint32_t>(a);
        }
        // In a summary such as "x: 12 files, 340/8167 clusters" the used count is 340. The second
        // number is read only to make sure the line has this form.
        std::size_t files = line.find(" files, ");
        if (files != std::string::npos &&
            std::sscanf(line.c_str() + files, " files, %lu/%lu clusters", &a, &b) == 2) {
            counts.used_clusters = static_cast<std::uint32_t>(a);
        }
    }
    // Zero here means the output had no usable cluster line, for example because the tool did not
    // run.
    EXPECT_NE(counts.data_clusters, 0u) << out;
    return counts;
}

// Covers the whole file, so byte p of the volume is at index offset_ + p.
std::vector<std::uint8_t> FatImage::read_bytes() const {
    std::ifstream in(path_, std::ios::binary);
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(path_));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Replaces the whole file, whose length becomes that of the vector.
void FatImage::write_bytes(const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The multiplier k scales most file sizes, so one layout can serve different cluster sizes.
// Directories are listed parents first, as mkdir needs. Any change here must be repeated in
// typical_tree_paths.
void fill_typical_tree(const FatImage& image, std::size_t k) {
    for (const char* dir : {"/文書", "/文書/2026年", "/文書/2026年/報告書", "/Program Files",
                            "/Program Files/Mirelt Viewer", "/Program Files/Mirelt Viewer/data",
                            "/TEMP", "/empty dir"}) {
        image.mkdir(dir);
    }
    std::vector<std::pair<std::string, std::size_t>> small;
    // Sizes differ from file to file: with k = 1, tmp0.dat has 700 bytes and tmp11.dat has 1107.
    for (int i = 0; i < 12; ++i)
        small.push_back({"tmp" + std::to_string(i) + ".dat", 700 * k + 37 * i});
    image.put_many("/TEMP", small);
    for (int i = 0; i < 12; i += 2) image.remove("/TEMP/tmp" + std::to_string(i) + ".dat");
    // These land in the holes the deleted files left: fragmented chains.
    image.put("/文書/2026年/報告書/会議の議事録（第三回）.txt", 4000 * k);
    image.put("/文書/2026年/報告書/report, final version.txt", 2500 * k);
    image.put("/Program Files/Mirelt Viewer/A very long file name that needs many slots.bin",
              3000 * k);
    image.put("/Program Files/Mirelt Viewer/data/ﾊﾝｶｸ.txt", 900 * k);
    image.put("/README.TXT", 1000 * k);
    image.put("/empty.txt", 0);
    image.put("/lower.txt", 10);
}

// Lists what fill_typical_tree leaves behind, directories before files, in the form mshowfat
// takes.
std::vector<std::string> typical_tree_paths() {
    std::vector<std::string> paths = {
        "/文書",
        "/文書/2026年",
        "/文書/2026年/報告書",
        "/Program Files",
        "/Program Files/Mirelt Viewer",
        "/Program Files/Mirelt Viewer/data",
        "/TEMP",
        "/empty dir",
        "/文書/2026年/報告書/会議の議事録（第三回）.txt",
        "/文書/2026年/報告書/report, final version.txt",
        "/Program Files/Mirelt Viewer/A very long file name that needs many slots.bin",
        "/Program Files/Mirelt Viewer/data/ﾊﾝｶｸ.txt",
        "/README.TXT",
        "/empty.txt",
        "/lower.txt"};
    // Only the odd-numbered files remain after the even ones are deleted.
    for (int i = 1; i < 12; i += 2) paths.push_back("/TEMP/tmp" + std::to_string(i) + ".dat");
    return paths;
}

// Compares the path exactly, in map form with backslashes, and returns the first match. The
// pointer refers into entries, so it must not outlive the map or a change to that list.
const MapEntry* MapFile::find(const std::string& path) const {
    for (const MapEntry& e : entries) {
        if (e.path == path) return &e;
    }
    return nullptr;
}

// Expects a header record, a line of four numbers, then entries, each followed by its cluster
// lines. A file that cannot be opened reads as empty and fails the header check.
MapFile read_map(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    MapFile map;
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            ADD_FAILURE() << "line without CR LF at the end of " << path;
            break;
        }
        std::string line = text.substr(at, end - at);
        EXPECT_EQ(line.find('\n'), std::string::npos) << "bare LF in " << line;
        lines.push_back(line);
        at = end + 2;
    }
    if (lines.size() < 2 || lines[0].size() != 5 || lines[0].compare(0, 2, "0/") != 0 ||
        lines[0][4] != '\\') {
        ADD_FAILURE() << "no header record in " << path;
        return map;
    }
    map.drive = lines[0].substr(2, 2);
    unsigned long s, c, f, t;
    char extra;
    // The trailing %c detects extra text: a fifth conversion would make the result 5 instead of 4.
    EXPECT_EQ(std::sscanf(lines[1].c_str(), "%lu,%lu,%lu,%lu%c", &s, &c, &f, &t, &extra), 4)
        << lines[1];
    map.sector_len = static_cast<std::uint32_t>(s);
    map.cluster_len = static_cast<std::uint32_t>(c);
    map.free_clusters = static_cast<std::uint32_t>(f);
    map.total_clusters = static_cast<std::uint32_t>(t);
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (!line.empty() && line[0] == '"') {
            std::size_t close = line.find('"', 1);
            EXPECT_NE(close, std::string::npos) << line;
            EXPECT_EQ(line[2], ':') << line;
            MapEntry e;
            e.path_number = line[1] - '0';
            // The path lies between the colon and the closing quote. From "1:\A.TXT",700 come path
            // number 1, path \A.TXT and size 700.
            e.path = line.substr(3, close - 3);
            EXPECT_EQ(line[close + 1], ',') << line;
            e.size = std::stoull(line.substr(close + 2));
            map.entries.push_back(std::move(e));
            continue;
        }
        if (map.entries.empty()) {
            ADD_FAILURE() << "clusters before any entry: " << line;
            continue;
        }
        // Cluster lines belong to the latest entry, and a long chain continues over several lines
        // of at most 16 numbers.
        std::istringstream fields(line);
        std::string field;
        int count = 0;
        while (std::getline(fields, field, ',')) {
            EXPECT_FALSE(field.empty()) << "empty field in " << line;
            EXPECT_EQ(field.find_first_not_of("0123456789"), std::string::npos) << line;
            map.entries.back().clusters.push_back(static_cast<std::uint32_t>(std::stoul(field)));
            ++count;
        }
        EXPECT_TRUE(count >= 1 && count <= 16) << line;
        // getline yields no field after a final comma, so the empty-field check above would miss
        // it.
        EXPECT_NE(line.back(), ',') << line;
    }
    return map;
}

std::string map_path(const std::string& mtools_path, bool directory) {
    std::string out = mtools_path;
    for (char& c : out) {
        if (c == '/') c = '\\';
    }
    return directory ? out + "\\" : out;
}

std::string mtools_path(const std::string& map_path) {
    std::string out = map_path;
    if (out.size() > 1 && out.back() == '\\') out.pop_back();
    for (char& c : out) {
        if (c == '\\') c = '/';
    }
    return out;
}

DriveSources drive_sources(const TempDir& dir, char letter, const std::string& file,
                           const std::string& extra) {
    // Gives each call its own file name, so a second configuration in the same directory does not
    // overwrite the first.
    static int serial = 0;
    DriveSources sources;
    sources.config_files.push_back(
        dir.write("mtools" + std::to_string(++serial) + ".conf",
                  std::string("drive ") + letter + ": file=\"" + file + "\" " + extra + "\n"));
    return sources;
}

// Makes later reads of the file come from the disk instead of memory. If the open fails, ASSERT_GE
// leaves only this function and the caller continues.
void drop_cached_pages(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    // Must come before the advice, because pages not yet written back are not dropped.
    EXPECT_EQ(::fdatasync(fd), 0) << path;
    // A length of 0 means up to the end of the file.
    EXPECT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0) << path;
    ::close(fd);
}

}  // namespace mirelt::test
