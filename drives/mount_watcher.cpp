#include "drives/mount_watcher.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/regular_file.h"

namespace mirelt {

MountWatcher::MountWatcher(const std::string& mounts_file, QObject* parent) : QObject(parent) {
    if (mounts_file.empty()) return;
    const Result<int> opened = open_regular_file(mounts_file);
    if (!opened) return;
    fd_ = *opened;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Exception);
    // Each poll that reports the change also clears it: nothing has to be read.
    connect(notifier_.get(), &QSocketNotifier::activated, this, &MountWatcher::changed);
}

MountWatcher::~MountWatcher() {
    notifier_.reset();
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace mirelt
