#pragma once

// Where the drive table's listed block devices come from: UDisks2 on the system bus in
// the programs, an empty source or a stand-in in tests. A source keeps its list up to
// date by itself and tells when it changed.

#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/drive_table.h"
#include "platform/result.h"

namespace mirelt {

class DeviceSource : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // The FAT block devices known now, in a stable order: file, label, udisks_object,
    // size, node and uuid set, no letter.
    virtual std::vector<Drive> devices() const = 0;
    // Opens the device of the object read-only for the scanner, allowing polkit to ask
    // the user; the window keeps repainting meanwhile. The descriptor is the caller's to
    // close; a refusal's Error has the service's (or the bus's) text and its D-Bus error
    // name, "" for other faults.
    virtual Result<int> open(const std::string& object) = 0;

  signals:
    void changed();
};

// No devices at all: the tests' default, so that none sees the machine's devices.
class NoDevices final : public DeviceSource {
  public:
    using DeviceSource::DeviceSource;
    std::vector<Drive> devices() const override { return {}; }
    Result<int> open(const std::string&) override { return Error{0, "no device source"}; }
};

using DeviceSourceMaker = std::function<std::shared_ptr<DeviceSource>()>;

// The source a window gets when it is given none: UDisks2 on the system bus, unless
// set_device_source_maker chose another (the tests' main does).
std::shared_ptr<DeviceSource> make_device_source();
void set_device_source_maker(DeviceSourceMaker maker);

}  // namespace mirelt
