#include "drives/drive_catalog.h"

#include <iostream>

#include "drives/mount_watcher.h"
#include "drives/startup_drive.h"

namespace mirelt {

DriveCatalog::DriveCatalog(std::vector<Drive> fixed, QObject* parent)
    : QObject(parent), drives_(std::move(fixed)), devices_(std::make_shared<NoDevices>()) {}

DriveCatalog::DriveCatalog(DriveSources sources, std::shared_ptr<DeviceSource> devices,
                           QObject* parent)
    : QObject(parent),
      sources_(std::move(sources)),
      devices_(devices ? std::move(devices) : std::make_shared<NoDevices>()) {
    mount_watcher_ = new MountWatcher(sources_->mounts_file, this);
    connect(mount_watcher_, &MountWatcher::changed, this, &DriveCatalog::changed);
    connect(devices_.get(), &DeviceSource::changed, this, &DriveCatalog::changed);
    refresh();
}

DriveCatalog::~DriveCatalog() {
    // The source may outlive the catalog (a test's stand-in).
    disconnect(devices_.get(), nullptr, this, nullptr);
}

std::vector<Drive> DriveCatalog::read() const {
    // The viewer starts without drives rather than not at all when the table cannot be
    // read.
    try {
        DriveSources with_devices = *sources_;
        with_devices.listed = devices_->devices();
        return build_drive_table(with_devices);
    } catch (const std::exception&) {
        return {};
    }
}

void DriveCatalog::refresh(const std::string& keep) {
    if (!sources_) return;
    const Drive* before = keep.empty() ? nullptr : find(keep);
    const bool map_only = before && before->origin == DriveOrigin::map_only;
    drives_ = read();
    if (map_only && !find(keep)) insert_by_letter(drives_, map_only_drive(keep[0]));
    if (const std::string why = remember_device_letters(sources_->added_file, drives_);
        !why.empty())
        std::cerr << "mirelt95: the devices' letters are not kept: " << why << '\n';
}

const Drive& DriveCatalog::add_map_only(char letter) {
    return insert_by_letter(drives_, map_only_drive(letter));
}

ImageAddition DriveCatalog::add_image(const std::string& path) {
    ImageAddition added = add_image_drive(path, drives_, added_drives_file());
    if (added.message.empty() && !added.known) refresh();
    return added;
}

DriveAccess DriveCatalog::open_for_scan(const Drive& drive, const std::function<void()>& asking) {
    return open_for_scanner(drive, *devices_, asking);
}

}  // namespace mirelt
