#include "drives/drive_access.h"

#include <fcntl.h>
#include <unistd.h>

#include "drives/udisks_client.h"

namespace mirelt {

DriveAccess::DriveAccess(DriveAccess&& other) noexcept
    : fd_(other.fd_), error_(std::move(other.error_)) {
    other.fd_ = -1;
}

DriveAccess::~DriveAccess() {
    if (fd_ >= 0) ::close(fd_);
}

DriveAccess open_for_scanner(const Drive& drive) {
    DriveAccess access;
    // Handed over, the volume is found at the start or in partition 1, as when the
    // image was added; one edited to another place the scanner finds by its letter.
    const bool scanner_knows_it =
        drive.origin == DriveOrigin::configured || drive.origin == DriveOrigin::mounted ||
        (drive.origin == DriveOrigin::added && (drive.partition > 1 || drive.offset != 0));
    if (scanner_knows_it && drive.udisks_object.empty()) return access;

    // Without waiting: a FIFO at the drive's path would hold the window. The scanner
    // refuses what is not an image or a device.
    const int own = ::open(drive.file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (own >= 0) ::fcntl(own, F_SETFL, ::fcntl(own, F_GETFL) & ~O_NONBLOCK);
    if (own >= 0) {
        if (scanner_knows_it)
            ::close(own);
        else
            access.fd_ = own;
        return access;
    }
    // The scanner reports an image it cannot open in its own words.
    if (drive.udisks_object.empty()) return access;
    OpenedDevice opened = udisks_open_device(drive.udisks_object);
    access.fd_ = opened.fd;
    access.error_ = opened.error;
    if (access.fd_ < 0 && access.error_.empty()) access.error_ = "UDisks2 did not open it";
    return access;
}

}  // namespace mirelt
