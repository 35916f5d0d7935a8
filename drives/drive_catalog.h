#pragma once

// The viewer's drives in one place: the drive table read from the mtools files, the
// added images, the mount table and a device source; told when mounts or devices change;
// the drive of a loaded map the table lacks, kept as a map only while it is wanted; added
// images; and opening a drive for the scanner.

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drives/device_source.h"
#include "drives/drive_access.h"
#include "drives/image_drives.h"
#include "platform/drive_table.h"

namespace mirelt {

class MountWatcher;

class DriveCatalog : public QObject {
    Q_OBJECT
  public:
    // A fixed table, never read again (tests, a window given its drives).
    explicit DriveCatalog(std::vector<Drive> fixed, QObject* parent = nullptr);
    // The table of `sources` with the devices of `devices` (null: none).
    DriveCatalog(DriveSources sources, std::shared_ptr<DeviceSource> devices,
                 QObject* parent = nullptr);
    ~DriveCatalog() override;

    const std::vector<Drive>& drives() const { return drives_; }
    const Drive* find(const std::string& designator) const {
        return find_drive(drives_, designator);
    }

    // Reads the table again (a fixed one stays). A map-only drive whose letter is `keep`
    // stays when the table still lacks that letter; the others go. Devices get their
    // remembered letters, and new ones are remembered in the added file.
    void refresh(const std::string& keep = {});

    // Lists `letter` as a map only; the entry.
    const Drive& add_map_only(char letter);

    // A disk image as a drive of its own (see image_drives.h); the table is read again.
    ImageAddition add_image(const std::string& path);

    // The drive opened for the scanner; `asking` runs before the device source is asked.
    DriveAccess open_for_scan(const Drive& drive, const std::function<void()>& asking = {});

  signals:
    // Mounts or devices changed: the table may be read again.
    void changed();

  private:
    std::vector<Drive> read() const;

    std::vector<Drive> drives_;
    std::optional<DriveSources> sources_;  // none for a fixed table
    std::shared_ptr<DeviceSource> devices_;
    MountWatcher* mount_watcher_ = nullptr;
};

}  // namespace mirelt
