#pragma once

// How the scanner reaches the drive to scan: by its letter, as it finds configured and
// mounted drives itself, or through a descriptor the viewer opens for it. Devices only
// UDisks2 lists and images added in the viewer go by descriptor; so does a listed device
// whose file the user cannot open, which UDisks2 then opens (polkit may ask).

#include <string>

#include "platform/drive_table.h"

namespace mirelt {

class DriveAccess {
  public:
    DriveAccess() = default;
    DriveAccess(const DriveAccess&) = delete;
    DriveAccess& operator=(const DriveAccess&) = delete;
    DriveAccess(DriveAccess&& other) noexcept;
    DriveAccess& operator=(DriveAccess&&) = delete;
    ~DriveAccess();

    int fd() const { return fd_; }  // -1: the scanner opens the drive itself
    const std::string& error() const { return error_; }
    bool refused() const { return !error_.empty(); }

    friend DriveAccess open_for_scanner(const Drive& drive);

  private:
    int fd_ = -1;
    std::string error_;  // why UDisks2 would not open it
};

DriveAccess open_for_scanner(const Drive& drive);

}  // namespace mirelt
