#pragma once

// How the scanner reaches the drive to scan: by its letter, as it finds configured
// drives itself, or through a descriptor the viewer opens for it. Added images, mounted
// filesystems and listed devices go by descriptor; a listed device whose file the user
// cannot open is opened by the device source (UDisks2; polkit may ask).

#include <functional>
#include <string>

#include "drives/device_source.h"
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
    // The D-Bus error name of a refusal by the device source; "" for other faults.
    const std::string& error_name() const { return error_name_; }
    bool refused() const { return !error_.empty(); }

    friend DriveAccess open_for_scanner(const Drive& drive, DeviceSource& devices,
                                        const std::function<void()>& asking);

  private:
    int fd_ = -1;
    std::string error_;       // why it could not be opened
    std::string error_name_;  // the device source's error name
};

// `asking` runs just before the device source is asked (it may wait for polkit).
DriveAccess open_for_scanner(const Drive& drive, DeviceSource& devices,
                             const std::function<void()>& asking = {});

}  // namespace mirelt
