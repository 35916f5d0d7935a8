#pragma once

// The map file: written through a TempFile, so that it appears at its path only when
// complete. Only a regular file is replaced (or a symbolic link, itself): a device, FIFO,
// socket or folder is refused. What earlier scans of the same path left when they were
// killed goes first.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/atomic_write.h"
#include "scanner/output_sink.h"

namespace mirelt {

class AtomicFile : public OutputSink {
  public:
    // Throws ScanError when the temporary file cannot be made.
    explicit AtomicFile(std::string path);
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(std::string_view bytes) override;
    // Renames the file to the path, keeping the mode of a file it replaces; throws
    // ScanError on failure.
    void commit();

  private:
    [[noreturn]] void fail(int err) const;
    // The mode of the regular file at the path, nothing when there is none (or a
    // symbolic link); throws MapPathError for anything else there.
    std::optional<mode_t> check_path() const;

    std::string path_;
    std::optional<TempFile> file_;  // the temporary file, made once the path is checked
};

}  // namespace mirelt
