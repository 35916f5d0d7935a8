#pragma once

// An output file that appears at its path only when complete: written to a temporary
// file in the same folder (unnamed where the file system allows, so that a killed
// process leaves nothing) and renamed over the path at commit. Only a regular file is
// replaced (or a symbolic link, itself): a device, FIFO, socket or folder is refused.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "scanner/output_sink.h"

namespace mirelt {

class AtomicFile : public OutputSink {
  public:
    // Throws ScanError when the temporary file cannot be made.
    explicit AtomicFile(std::string path);
    ~AtomicFile();  // removes the temporary file unless committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    void write(std::string_view bytes) override;
    // Closes the temporary file and renames it to the path, keeping the mode of a file it
    // replaces; throws ScanError on failure.
    void commit();

  private:
    [[noreturn]] void fail(int err) const;
    // The mode of the regular file at the path, nothing when there is none (or a
    // symbolic link); throws MapPathError for anything else there.
    std::optional<mode_t> check_path() const;
    // Links the unnamed file into the folder under a temporary name.
    void give_name();

    std::string path_;
    std::string folder_;  // with its trailing "/", or empty
    std::string name_;
    std::string temp_;  // empty while the file is unnamed
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace mirelt
