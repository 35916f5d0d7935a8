#pragma once

// How the scanner reaches the drive to scan: by its letter, as it finds configured
// drives itself, or through a descriptor the viewer opens for it. Added images, mounted
// filesystems and listed devices go by descriptor; a listed device whose file the user
// cannot open is opened by the device source (UDisks2; polkit may ask).

#include <functional>

#include "drives/device_source.h"
#include "platform/drive_table.h"
#include "platform/result.h"

namespace mirelt {

class DriveAccess {
  public:
    DriveAccess() = default;
    DriveAccess(const DriveAccess&) = delete;
    DriveAccess& operator=(const DriveAccess&) = delete;
    DriveAccess(DriveAccess&& other) noexcept;
    DriveAccess& operator=(DriveAccess&&) = delete;
    ~DriveAccess();

    // Owns `fd`, -1 for none.
    explicit DriveAccess(int fd) : fd_(fd) {}

    int fd() const { return fd_; }  // -1: the scanner opens the drive itself

  private:
    int fd_ = -1;
};

// `asking` runs just before the device source is asked (it may wait for polkit). A
// drive that cannot be opened gives the Error, its `name` the device source's D-Bus
// error name ("" for other faults).
Result<DriveAccess> open_for_scanner(const Drive& drive, DeviceSource& devices,
                                     const std::function<void()>& asking = {});

}  // namespace mirelt
