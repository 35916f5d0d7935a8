#include "mapdata/map_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <streambuf>

#include "mapdata/load_failure.h"

namespace mirelt {

namespace {

// A read-only stream buffer over a file descriptor it owns. Large reads go straight
// into the caller's buffer, as the field reader reads in chunks.
class FdBuf : public std::streambuf {
  public:
    explicit FdBuf(int fd) : fd_(fd) {}
    ~FdBuf() override { ::close(fd_); }
    FdBuf(const FdBuf&) = delete;
    FdBuf& operator=(const FdBuf&) = delete;

  protected:
    int_type underflow() override {
        if (gptr() == egptr()) {
            const std::size_t n = read_some(buf_, sizeof buf_);
            setg(buf_, buf_, buf_ + n);
            if (n == 0) return traits_type::eof();
        }
        return traits_type::to_int_type(*gptr());
    }

    std::streamsize xsgetn(char* dst, std::streamsize count) override {
        std::streamsize done = std::min<std::streamsize>(count, egptr() - gptr());
        if (done > 0) {  // before the first read there is no buffer at all
            std::memcpy(dst, gptr(), static_cast<std::size_t>(done));
            setg(eback(), gptr() + done, egptr());
        }
        while (done < count) {
            const std::size_t n = read_some(dst + done, static_cast<std::size_t>(count - done));
            if (n == 0) break;
            done += static_cast<std::streamsize>(n);
        }
        return done;
    }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode) override {
        if (dir == std::ios_base::cur) off -= egptr() - gptr();
        const int whence = dir == std::ios_base::beg   ? SEEK_SET
                           : dir == std::ios_base::cur ? SEEK_CUR
                                                       : SEEK_END;
        const off_t at = ::lseek(fd_, static_cast<off_t>(off), whence);
        setg(buf_, buf_, buf_);
        return at < 0 ? pos_type(off_type(-1)) : pos_type(static_cast<off_type>(at));
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        return seekoff(off_type(pos), std::ios_base::beg, which);
    }

  private:
    // The stream catches what this throws and sets its bad bit.
    std::size_t read_some(char* dst, std::size_t size) {
        for (;;) {
            const ssize_t n = ::read(fd_, dst, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno != EINTR) throw LoadError(std::string("read error: ") + std::strerror(errno));
        }
    }

    int fd_;
    char buf_[4096];
};

class MapFileStream : public std::istream {
  public:
    explicit MapFileStream(int fd) : std::istream(nullptr), buf_(fd) { rdbuf(&buf_); }

  private:
    FdBuf buf_;
};

}  // namespace

std::unique_ptr<std::istream> open_map_stream(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw LoadError("cannot open " + path + ": " + std::strerror(errno));
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw LoadError(path + " is not a regular file");
    }
    // A regular file never blocks; reads then behave as on any plain open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return std::make_unique<MapFileStream>(fd);
}

}  // namespace mirelt
