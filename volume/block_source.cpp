#include "volume/block_source.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "volume/scan_error.h"

namespace mirelt {
namespace {

std::size_t page_size() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// What a SIGBUS prints; written before the handler is armed, read only by it.
char fault_line[4096];
std::size_t fault_line_length = 0;

void mapped_read_failed(int) {
    ssize_t n = ::write(STDERR_FILENO, fault_line, fault_line_length);
    (void)n;
    ::_exit(1);
}

const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISCHR(mode)) return "a character device";
    return "not a regular file";
}

}  // namespace

MappedRange::~MappedRange() {
    if (base_) ::munmap(base_, mapped_);
}

bool MappedRange::mostly_in_memory() const {
    if (!base_) return true;
    // A sample of pages spread over the range tells enough, at a small fixed cost.
    constexpr std::size_t samples = 32;
    const std::size_t pages = (mapped_ + page_size() - 1) / page_size();
    const std::size_t step = std::max<std::size_t>(pages / samples, 1);
    std::size_t asked = 0, in = 0;
    for (std::size_t p = step / 2; p < pages; p += step) {
        unsigned char resident = 0;
        if (::mincore(static_cast<char*>(base_) + p * page_size(), 1, &resident) != 0) return true;
        ++asked;
        in += resident & 1;
    }
    return in * 2 >= asked;
}

void MappedRange::release_before(std::size_t end) {
    if (!base_) return;
    const auto* base = static_cast<const std::uint8_t*>(base_);
    const std::size_t upto =
        static_cast<std::size_t>(bytes_.data() - base) + std::min(end, bytes_.size());
    std::size_t whole = upto / page_size() * page_size();
    // Up to a huge page's boundary in the address space: where the kernel maps the file's
    // cache with huge pages, letting go of part of one would split it first, and each
    // release costs every processor that runs one of this process's threads a flush of its
    // address translations.
    whole -= (reinterpret_cast<std::uintptr_t>(base_) + whole) % kHugePageBytes;
    if (whole <= released_) return;
    // Only this process's view goes: the pages stay in the file's cache.
    ::madvise(static_cast<char*>(base_) + released_, whole - released_, MADV_DONTNEED);
    released_ = whole;
}

MappedRange::MappedRange(MappedRange&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      released_(std::exchange(other.released_, 0)),
      bytes_(std::exchange(other.bytes_, {})) {}

MappedRange& MappedRange::operator=(MappedRange&& other) noexcept {
    if (this != &other) {
        if (base_) ::munmap(base_, mapped_);
        base_ = std::exchange(other.base_, nullptr);
        mapped_ = std::exchange(other.mapped_, 0);
        released_ = std::exchange(other.released_, 0);
        bytes_ = std::exchange(other.bytes_, {});
    }
    return *this;
}

FileBlockSource::FileBlockSource(const std::string& path) {
    // Without waiting: opening a FIFO for reading would block until a writer comes.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd_ < 0) {
        int err = errno;
        std::string why = std::string("cannot open: ") + std::strerror(err);
        if (err == EACCES || err == EPERM) {
            why +=
                " (reading it needs read permission: for a device, membership in its group, "
                "e.g. disk, or root)";
        }
        throw ScanError(why);
    }
    adopt();
}

FileBlockSource::FileBlockSource(int fd) : fd_(fd) {
    adopt();
}

void FileBlockSource::adopt() {
    struct stat st;
    if (::fstat(fd_, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode))) {
        const int err = errno;
        const bool open = ::fcntl(fd_, F_GETFD) != -1;
        if (open) ::close(fd_);
        fd_ = -1;
        if (!open) throw ScanError(std::string("cannot read: ") + std::strerror(err));
        throw ScanError(std::string("cannot read ") + kind_of(st.st_mode) +
                        ": a drive is an image file or a block device");
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    // lseek gives the size of block devices as well as of files.
    off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) {
        int err = errno;
        ::close(fd_);
        fd_ = -1;
        throw ScanError(std::string("cannot read: ") + std::strerror(err));
    }
    size_ = static_cast<std::uint64_t>(end);
}

FileBlockSource::~FileBlockSource() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t FileBlockSource::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n =
            ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw ScanError("read error at byte " + std::to_string(offset + done) + ": " +
                            std::strerror(errno));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

MappedRange FileBlockSource::map(std::uint64_t offset, std::size_t length) {
    // Past the end a mapping would fault: such ranges are read instead.
    if (length == 0 || offset > size_ || length > size_ - offset) return {};
    std::uint64_t first_page = offset / page_size() * page_size();
    std::size_t lead = static_cast<std::size_t>(offset - first_page);
    void* base =
        ::mmap(nullptr, lead + length, PROT_READ, MAP_SHARED, fd_, static_cast<off_t>(first_page));
    if (base == MAP_FAILED) return {};
    return MappedRange(base, lead + length,
                       {static_cast<const std::uint8_t*>(base) + lead, length});
}

std::size_t MemoryBlockSource::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset >= bytes_.size()) return 0;
    std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
    std::memcpy(out.data(), bytes_.data() + offset, n);
    return n;
}

MappedRange MemoryBlockSource::map(std::uint64_t offset, std::size_t length) {
    if (length == 0 || offset > bytes_.size() || length > bytes_.size() - offset) return {};
    return MappedRange(bytes_.subspan(static_cast<std::size_t>(offset), length));
}

WindowBlockSource::WindowBlockSource(BlockSource& inner, std::uint64_t start, std::uint64_t length)
    : inner_(inner), start_(start) {
    std::uint64_t available = inner.size() > start ? inner.size() - start : 0;
    length_ = std::min(length, available);
}

std::size_t WindowBlockSource::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset >= length_) return 0;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), length_ - offset));
    return inner_.read(start_ + offset, out.first(n));
}

MappedRange WindowBlockSource::map(std::uint64_t offset, std::size_t length) {
    if (length == 0 || offset > length_ || length > length_ - offset) return {};
    return inner_.map(start_ + offset, length);
}

void on_mapped_read_error(const std::string& line) {
    // Blocked while the text changes, so a fault never prints half of an old and a new one.
    sigset_t bus, old;
    sigemptyset(&bus);
    sigaddset(&bus, SIGBUS);
    ::sigprocmask(SIG_BLOCK, &bus, &old);
    fault_line_length = std::min(line.size(), sizeof fault_line - 1);
    std::memcpy(fault_line, line.data(), fault_line_length);
    fault_line[fault_line_length++] = '\n';
    struct sigaction action {};
    action.sa_handler = mapped_read_failed;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, nullptr);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace mirelt
