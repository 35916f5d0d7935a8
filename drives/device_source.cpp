/*
 * Gives each caller a newly made UDisks2 source unless set_device_source_maker has stored another
 * maker in the function's one static.
 */
#include "drives/device_source.h"

#include "drives/udisks_client.h"

namespace mirelt {

namespace {

DeviceSourceMaker& maker() {
    static DeviceSourceMaker chosen;
    return chosen;
}

}  // namespace

std::shared_ptr<DeviceSource> make_device_source() {
    if (maker()) return maker()();
    return std::make_shared<UDisksDevices>();
}

void set_device_source_maker(DeviceSourceMaker chosen) {
    maker() = std::move(chosen);
}

}  // namespace mirelt
