/*
 * Reads bytes at a given offset from a descriptor, from memory or from a window of another source.
 * A read past the end gives a short count or 0 instead of an error, so callers must check the
 * count. A window adds its start and passes the read on to the source it wraps, which must outlive
 * it.
 */
#include "scanner/block_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "scanner/scan_error.h"

namespace mirelt {

FileBlockSource::FileBlockSource(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        int err = errno;
        std::string why = "cannot open " + path + ": " + std::strerror(err);
        if (err == EACCES || err == EPERM) {
            why +=
                " (reading it needs read permission: for a device, membership in its group, "
                "e.g. disk, or root)";
        }
        throw ScanError(why);
    }
    // lseek gives the size of block devices as well as of files.
    off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) {
        // The destructor does not run when a constructor throws, so the descriptor is closed here.
        // errno is saved first because close may change it.
        int err = errno;
        ::close(fd_);
        throw ScanError("cannot read " + path + ": " + std::strerror(err));
    }
    size_ = static_cast<std::uint64_t>(end);
}

FileBlockSource::~FileBlockSource() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t FileBlockSource::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    std::size_t done = 0;
    // pread may return less than was asked, so the loop goes on at offset + done until out is full
    // or 0 marks the end.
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

std::size_t MemoryBlockSource::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset >= bytes_.size()) return 0;
    std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), bytes_.size() - offset));
    std::memcpy(out.data(), bytes_.data() + offset, n);
    return n;
}

WindowBlockSource::WindowBlockSource(BlockSource& inner, std::uint64_t start, std::uint64_t length)
    : inner_(inner), start_(start) {
    // The test keeps the unsigned subtraction from wrapping when start lies past the end. With an
    // inner size of 100, start 80 and length 50, length_ becomes 20.
    std::uint64_t available = inner.size() > start ? inner.size() - start : 0;
    length_ = std::min(length, available);
}

std::size_t WindowBlockSource::read(std::uint64_t offset, std::span<std::uint8_t> out) {
    if (offset >= length_) return 0;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), length_ - offset));
    return inner_.read(start_ + offset, out.first(n));
}

}  // namespace mirelt
