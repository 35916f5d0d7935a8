#pragma once

// UDisks2 on the system bus as the source of the listed devices: the FAT block devices
// it knows, kept up to date from its InterfacesAdded, InterfacesRemoved and
// PropertiesChanged signals (listed once at start and whenever the service comes back),
// and opening one of them for a user who may not open its device file (polkit asks
// when it must).

#include <QDBusMessage>
#include <QString>
#include <QVariantMap>
#include <map>
#include <string>
#include <vector>

#include "drives/device_source.h"
#include "drives/udev_label.h"

namespace mirelt {

class UDisksDevices final : public DeviceSource {
    Q_OBJECT
  public:
    // `udev_dir`: udev's database, where the raw bytes of FAT labels are read.
    explicit UDisksDevices(std::string udev_dir = kUdevDataDir, QObject* parent = nullptr);

    // Every org.freedesktop.UDisks2.Block whose IdType is vfat, msdos or exfat and that is
    // not HintIgnore, by object path. Empty without a system bus or UDisks2.
    std::vector<Drive> devices() const override;
    // Block.OpenDevice("r", {}) on the object, allowing interactive authorization.
    Result<int> open(const std::string& object) override;

  private slots:
    void interfaces_added(const QDBusMessage& message);
    void interfaces_removed(const QDBusMessage& message);
    void properties_changed(const QDBusMessage& message);
    void service_came();
    void service_went();

  private:
    void list_all();

    std::string udev_dir_;
    std::map<QString, QVariantMap> blocks_;  // every Block object's properties, by path
};

}  // namespace mirelt
