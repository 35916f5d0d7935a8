#include "scanner/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "scanner/scan_error.h"

namespace mirelt {

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

}  // namespace

std::optional<mode_t> AtomicFile::check_path() const {
    struct stat st;
    if (::lstat(path_.c_str(), &st) != 0) return std::nullopt;  // a new file
    // A symbolic link is replaced by the map, its target left as it is.
    if (S_ISLNK(st.st_mode)) return std::nullopt;
    if (S_ISDIR(st.st_mode)) fail(EISDIR);
    if (!S_ISREG(st.st_mode)) {
        throw MapPathError("cannot write " + path_ + ": it is " + kind_of(st.st_mode) +
                           "; a map replaces only a regular file");
    }
    return st.st_mode & 07777;
}

AtomicFile::AtomicFile(std::string path) : path_(std::move(path)) {
    check_path();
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

void AtomicFile::fail(int err) const {
    throw MapPathError("cannot write " + path_ + ": " + std::strerror(err));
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
    // Looked at again: the path may have changed during the scan. A replaced map keeps
    // its mode.
    if (std::optional<mode_t> mode = check_path()) ::fchmod(fd_, *mode);
    if (temp_.empty()) give_name();
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(errno);
    if (::rename(temp_.c_str(), path_.c_str()) != 0) fail(errno);
    committed_ = true;
}

}  // namespace mirelt
