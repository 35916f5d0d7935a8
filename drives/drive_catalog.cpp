/*
 * Builds the drive table either at once on the calling thread (refresh) or on a detached thread
 * that posts its result back to the catalog's thread (refresh_later, start_read, read_arrived).
 * Both ways end in apply, which swaps the table and saves the devices' letters. Each reading takes
 * a new number from generation_, and a worker's answer counts only while its number is still the
 * latest. A catalog with a fixed table has no sources_ and no link_, so its refreshes return at
 * once.
 */
#include "drives/drive_catalog.h"

#include <iostream>
#include <mutex>
#include <thread>

#include "drives/mount_watcher.h"
#include "drives/startup_drive.h"

namespace mirelt {

// What a worker reaches the catalog through: the catalog clears `owner` when it goes, so a
// read that comes back late (a hung path let go) is dropped.
struct DriveCatalog::Link {
    // A worker holds this from its look at `owner` until its call is queued, and the destructor
    // holds it while clearing `owner`, so the catalog cannot go between the two.
    std::mutex mutex;
    DriveCatalog* owner = nullptr;
};

namespace {

// The viewer starts without drives rather than not at all when the table cannot be read.
std::vector<Drive> read_table(const DriveTableBuilder& build, const DriveSources& sources) {
    try {
        return build(sources);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

DriveCatalog::DriveCatalog(std::vector<Drive> fixed, QObject* parent)
    : QObject(parent), drives_(std::move(fixed)), devices_(std::make_shared<NoDevices>()) {}

DriveCatalog::DriveCatalog(DriveSources sources, std::shared_ptr<DeviceSource> devices,
                           DriveTableBuilder build, QObject* parent)
    : QObject(parent),
      sources_(std::move(sources)),
      devices_(devices ? std::move(devices) : std::make_shared<NoDevices>()),
      build_(build ? std::move(build)
                   : [](const DriveSources& from) { return build_drive_table(from); }),
      link_(std::make_shared<Link>()) {
    link_->owner = this;
    mount_watcher_ = new MountWatcher(sources_->mounts_file, this);
    connect(mount_watcher_, &MountWatcher::changed, this, &DriveCatalog::changed);
    connect(devices_.get(), &DeviceSource::changed, this, &DriveCatalog::changed);
    refresh();
}

DriveCatalog::~DriveCatalog() {
    // The source may outlive the catalog (a test's stand-in).
    disconnect(devices_.get(), nullptr, this, nullptr);
    if (link_) {
        const std::lock_guard lock(link_->mutex);
        link_->owner = nullptr;
    }
}

DriveSources DriveCatalog::with_devices() const {
    DriveSources sources = *sources_;
    sources.listed = devices_->devices();  // the source lives on this thread
    return sources;
}

void DriveCatalog::apply(std::vector<Drive> table, const std::string& keep) {
    // Looked up before the table is replaced: `before` points into drives_, so only the flag taken
    // from it may be used after the move.
    const Drive* before = keep.empty() ? nullptr : find(keep);
    const bool map_only = before && before->origin == DriveOrigin::map_only;
    drives_ = std::move(table);
    if (map_only && !find(keep)) insert_by_letter(drives_, map_only_drive(keep[0]));
    if (const Result<> kept = remember_device_letters(sources_->added_file, drives_); !kept)
        std::cerr << "mirelt95: the devices' letters are not kept: " << kept.error().message
                  << '\n';
}

void DriveCatalog::refresh(const std::string& keep) {
    if (!sources_) return;
    // Outdates the number of a worker that is still reading, so read_arrived drops its older
    // table.
    ++generation_;
    apply(read_table(build_, with_devices()), keep);
}

void DriveCatalog::refresh_later(std::function<std::string()> keep) {
    if (!sources_) return;
    // The newest callback also serves a read already under way. It is called when the table
    // arrives, so it names the letter wanted then, not at the time of asking.
    later_keep_ = std::move(keep);
    if (in_flight_) {
        // A flag, not a count: three requests during one read lead to one further read.
        again_ = true;
        return;
    }
    start_read();
}

void DriveCatalog::start_read() {
    in_flight_ = true;
    again_ = false;
    const unsigned generation = ++generation_;
    // The captures are made on this thread, with_devices() included, so the worker uses its own
    // copies and never touches the catalog's members.
    std::thread([link = link_, build = build_, sources = with_devices(), generation] {
        std::vector<Drive> table = read_table(build, sources);
        const std::lock_guard lock(link->mutex);
        if (!link->owner) return;
        QMetaObject::invokeMethod(
            link->owner,
            [owner = link->owner, table = std::move(table), generation]() mutable {
                owner->read_arrived(std::move(table), generation);
            },
            Qt::QueuedConnection);
    }).detach();
}

// For example, a worker started as reading 5 is dropped when a refresh() has since made
// generation_ 6; refreshed() is then not emitted.
void DriveCatalog::read_arrived(std::vector<Drive> table, unsigned generation) {
    in_flight_ = false;
    // A reading on this thread since the worker began has a newer table already.
    const bool current = generation == generation_;
    if (current) {
        apply(std::move(table), later_keep_ ? later_keep_() : std::string());
        emit refreshed();
    }
    // Reached for a dropped answer too. If a slot of refreshed() has already called refresh_later,
    // that call found in_flight_ false, started the read itself and cleared again_, so no second
    // one starts here.
    if (again_) start_read();
}

const Drive& DriveCatalog::add_map_only(char letter) {
    return insert_by_letter(drives_, map_only_drive(letter));
}

Result<ImageAddition> DriveCatalog::add_image(const std::string& path) {
    Result<ImageAddition> added = add_image_drive(path, drives_, added_drives_file());
    if (added && !added->known) refresh();
    return added;
}

Result<DriveAccess> DriveCatalog::open_for_scan(const Drive& drive,
                                                const std::function<void()>& asking) {
    return open_for_scanner(drive, *devices_, asking);
}

}  // namespace mirelt
