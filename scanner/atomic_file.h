#pragma once

// An output file that appears at its path only when complete: written to a temporary
// file in the same folder (unnamed where the file system allows, so that a killed
// process leaves nothing) and renamed over the path at commit.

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
    // Closes the temporary file and renames it to the path; throws ScanError on failure.
    void commit();

  private:
    [[noreturn]] void fail(int err);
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
