#include "drives/drive_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/error_text.h"

namespace mirelt {

DriveAccess::DriveAccess(DriveAccess&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

DriveAccess::~DriveAccess() {
    if (fd_ >= 0) ::close(fd_);
}

Result<DriveAccess> open_for_scanner(const Drive& drive, DeviceSource& devices,
                                     const std::function<void()>& asking) {
    // Handed over, the volume is found at the start or in partition 1, as when the
    // image was added; one edited to another place the scanner finds by its letter. A
    // mounted drive goes by descriptor too: the scanner letters mounts without the
    // listed devices, so its letter for one may differ.
    const bool scanner_knows_it =
        drive.origin == DriveOrigin::configured ||
        (drive.origin == DriveOrigin::added && (drive.partition > 1 || drive.offset != 0));
    if (scanner_knows_it && drive.udisks_object.empty()) return DriveAccess();

    // Without waiting: a FIFO at the drive's path would hold the window. The scanner
    // refuses what is not an image or a device.
    const int own = ::open(drive.file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (own >= 0) ::fcntl(own, F_SETFL, ::fcntl(own, F_GETFL) & ~O_NONBLOCK);
    if (own >= 0) {
        if (!scanner_knows_it) return DriveAccess(own);
        ::close(own);
        return DriveAccess();
    }
    const int open_error = errno;
    if (drive.udisks_object.empty()) {
        // The scanner reports an image it cannot open in its own words; a mount it would
        // look up by a letter that may not be this one.
        if (drive.origin == DriveOrigin::mounted)
            return Error{open_error, drive.file + ": " + error_text(open_error)};
        return DriveAccess();
    }
    if (asking) asking();
    const Result<int> opened = devices.open(drive.udisks_object);
    if (opened && *opened >= 0) return DriveAccess(*opened);
    Error refused = opened ? Error{} : opened.error();
    if (refused.message.empty()) refused.message = "UDisks2 did not open it";
    return refused;
}

}  // namespace mirelt
