#pragma once

// What the floor programs share: the whole image mapped read-only, the least work that
// reaches every byte of it, and the map written out through mirelt7's own writer, so that
// writing costs the floors and mirelt7 the same.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "scanner/output_sink.h"

// Null when the image cannot be opened or mapped.
inline const std::uint8_t* map_whole_image(const char* path) {
    const int fd = ::open(path, O_RDONLY);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) return nullptr;
    void* base =
        ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED) return nullptr;
    return static_cast<const std::uint8_t*>(base);
}

class FdSink : public mirelt::OutputSink {
  public:
    explicit FdSink(int fd) : fd_(fd) {}
    void write(std::string_view bytes) override {
        if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::perror("write");
    }

  private:
    int fd_;
};
