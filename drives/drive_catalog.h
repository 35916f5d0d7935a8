#pragma once

// The viewer's drives in one place: the drive table read from the mtools files, the
// added images, the mount table and a device source; told when mounts or devices change;
// the drive of a loaded map the table lacks, kept as a map only while it is wanted; added
// images; and opening a drive for the scanner. The table can be read on a worker thread
// (a stat on a hung network path or a huge drives.conf must not stop the window).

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
    // The table of `sources` with the devices of `devices` (null: none), read by `build`
    // (null: build_drive_table) at once and whenever asked.
    DriveCatalog(DriveSources sources, std::shared_ptr<DeviceSource> devices,
                 DriveTableBuilder build = {}, QObject* parent = nullptr);
    ~DriveCatalog() override;

    const std::vector<Drive>& drives() const { return drives_; }
    const Drive* find(const std::string& designator) const {
        return find_drive(drives_, designator);
    }

    // Reads the table again (a fixed one stays). A map-only drive whose letter is `keep`
    // stays when the table still lacks that letter; the others go. Devices get their
    // remembered letters, and new ones are remembered in the added file.
    // A read on the worker that has not come back is superseded.
    void refresh(const std::string& keep = {});

    // Reads the table again on a worker; the table stays as it is until refreshed() says
    // the new one is in, kept as refresh(keep()) keeps it. One read at a time: asked while
    // one runs, the table is read once more after it.
    void refresh_later(std::function<std::string()> keep);
    bool reading() const { return in_flight_; }

    // Lists `letter` as a map only; the entry.
    const Drive& add_map_only(char letter);

    // A disk image as a drive of its own (see image_drives.h); the table is read again.
    Result<ImageAddition> add_image(const std::string& path);

    // The drive opened for the scanner; `asking` runs before the device source is asked.
    Result<DriveAccess> open_for_scan(const Drive& drive, const std::function<void()>& asking = {});

  signals:
    // Mounts or devices changed: the table may be read again.
    void changed();
    // A table read by refresh_later has replaced the one before.
    void refreshed();

  private:
    struct Link;

    DriveSources with_devices() const;
    void apply(std::vector<Drive> table, const std::string& keep);
    void start_read();
    void read_arrived(std::vector<Drive> table, unsigned generation);

    std::vector<Drive> drives_;
    std::optional<DriveSources> sources_;  // none for a fixed table
    std::shared_ptr<DeviceSource> devices_;
    MountWatcher* mount_watcher_ = nullptr;
    DriveTableBuilder build_;
    std::shared_ptr<Link> link_;  // shared with the workers, which may outlive the catalog
    std::function<std::string()> later_keep_;
    unsigned generation_ = 0;  // counts the readings started; a stale answer is dropped
    bool in_flight_ = false;
    bool again_ = false;
};

}  // namespace mirelt
