/*
 * The path is opened first and the type checked on the descriptor, so the file checked is the file
 * read even if the path is replaced meanwhile. read_regular_file builds on open_regular_file and
 * closes the descriptor on each return. An Error carries an errno, or code 0 for a refusal made
 * here, and nothing_at_path goes by that code.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace mirelt {

bool nothing_at_path(const Error& error) {
    return error.code == ENOENT || error.code == ENOTDIR;
}

Result<int> open_regular_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return system_error(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const Error why =
            ::fstat(fd, &st) != 0 ? system_error(errno) : Error{0, "not a regular file"};
        ::close(fd);
        return why;
    }
    // Reads of a regular file never wait anyway; cleared for the reader's sake.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

Result<std::string> read_regular_file(const std::string& path, std::size_t max_bytes) {
    const Result<int> opened = open_regular_file(path);
    if (!opened) return opened.error();
    const int fd = *opened;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const Error too_large{0, "larger than " + std::to_string(max_bytes >> 20) + " MiB"};
    struct stat st;
    // Refuses a large file before reading it; files in /proc give a size of 0 and pass.
    if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > max_bytes)
        return too_large;
    std::string text;
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return system_error(errno);
        if (n == 0) break;
        // Counted before appending, so text stays within the limit; exactly max_bytes is accepted.
        if (text.size() + static_cast<std::size_t>(n) > max_bytes) return too_large;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace mirelt
