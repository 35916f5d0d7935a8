#pragma once

// UDisks2 on the system bus: the FAT block devices it knows, and opening one of them for
// a user who may not open its device file (polkit asks when it must).

#include <string>
#include <vector>

#include "platform/drive_table.h"

namespace mirelt {

// Every org.freedesktop.UDisks2.Block whose IdType is vfat, msdos or exfat and that is not
// HintIgnore, by object path: file, label (IdLabel, else the device's name) and
// udisks_object set, no letter. Empty without a system bus or UDisks2.
std::vector<Drive> udisks_fat_devices();

struct OpenedDevice {
    int fd = -1;        // the caller's to close; -1 when refused
    std::string error;  // UDisks2's (or the bus's) text when refused
};

// Block.OpenDevice("r", {}) on the object, allowing interactive authorization.
OpenedDevice udisks_open_device(const std::string& object);

}  // namespace mirelt
