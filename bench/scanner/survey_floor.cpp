// The yardstick for mirelt7's FAT survey: the least a program must do to learn what the
// map's header and the copy check need of an intact FAT32 volume. It maps both FAT copies,
// counts the free entries of the first and compares the two; no walk, no map.
//
//   survey_floor IMAGE    prints "free N, copies equal" (or "copies differ")

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

std::uint32_t le16(const std::uint8_t* p) {
    return p[0] | (std::uint32_t{p[1]} << 8);
}
std::uint32_t le32(const std::uint8_t* p) {
    return le16(p) | (le16(p + 2) << 16);
}

// The bytes [offset, offset + length) of the file, mapped.
const std::uint8_t* map(int fd, std::uint64_t offset, std::size_t length) {
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t lead = offset % page;
    void* base = ::mmap(nullptr, length + lead, PROT_READ, MAP_SHARED, fd,
                        static_cast<off_t>(offset - lead));
    return base == MAP_FAILED ? nullptr : static_cast<const std::uint8_t*>(base) + lead;
}

// Entries 2 to count + 1 that are 0, top 4 bits masked. Out of line: GCC optimises main,
// which runs once, for size, and would not vectorise the loop there.
[[gnu::noinline]] std::uint32_t count_free(const std::uint32_t* entries, std::size_t count) {
    std::uint32_t free = 0;
    for (std::size_t c = 2; c < count + 2; ++c) free += (entries[c] & 0x0FFFFFFF) == 0;
    return free;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: survey_floor IMAGE\n");
        return 2;
    }
    int fd = ::open(argv[1], O_RDONLY);
    std::uint8_t b[512];
    if (fd < 0 || ::pread(fd, b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) return 1;
    std::uint32_t sector = le16(b + 11), spc = b[13], reserved = le16(b + 14), fats = b[16];
    std::uint32_t fat_sectors = le32(b + 36), total = le32(b + 32);
    std::uint64_t data_sector = std::uint64_t{reserved} + std::uint64_t{fats} * fat_sectors;
    auto clusters = static_cast<std::uint32_t>((total - data_sector) / spc);
    std::size_t bytes = (std::size_t{clusters} + 2) * 4;
    std::uint64_t first = std::uint64_t{reserved} * sector;
    const std::uint8_t* fat = map(fd, first, bytes);
    const std::uint8_t* copy = map(fd, first + std::uint64_t{fat_sectors} * sector, bytes);
    if (!fat || !copy) return 1;
    std::uint32_t free = count_free(reinterpret_cast<const std::uint32_t*>(fat), clusters);
    bool equal = std::memcmp(fat, copy, bytes) == 0;
    std::printf("free %u, copies %s\n", free, equal ? "equal" : "differ");
    return 0;
}
