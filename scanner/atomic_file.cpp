#include "scanner/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "scanner/scan_error.h"

namespace mirelt {

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
    std::size_t slash = path_.rfind('/');
    folder_ = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
    name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    // An unnamed file first: should the scan be killed, even by SIGKILL, nothing is
    // left behind. It is given a name only at commit, through /proc.
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd_ =
            ::open(folder_.empty() ? "." : folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) return;
    }
    // File systems without unnamed files: a named temporary file.
    temp_ = folder_ + "." + name_ + ".XXXXXX";
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) {
        temp_.clear();
        fail(errno);
    }
    // mkstemp makes the file private; give it the mode a plain creation would.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicFile::fail(int err) {
    throw ScanError("cannot write " + path_ + ": " + std::strerror(err));
}

void AtomicFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void AtomicFile::give_name() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (unsigned attempt = 0;; ++attempt) {
        std::string temp = folder_ + "." + name_ + "." + std::to_string(::getpid()) + "." +
                           std::to_string(attempt);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_ = std::move(temp);
            return;
        }
        if (errno != EEXIST || attempt == 100) fail(errno);
    }
}

void AtomicFile::commit() {
    if (temp_.empty()) give_name();
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(errno);
    if (::rename(temp_.c_str(), path_.c_str()) != 0) fail(errno);
    committed_ = true;
}

}  // namespace mirelt
