#pragma once

// Tells when the system's mounts change. The kernel marks a mount table file open for
// polling with an exceptional condition whenever a filesystem is mounted or unmounted,
// so this costs one descriptor and no timer.

#include <QObject>
#include <QSocketNotifier>
#include <memory>
#include <string>

namespace mirelt {

class MountWatcher : public QObject {
    Q_OBJECT
  public:
    // `mounts_file` in /proc/self/mounts format; an empty name or one that cannot be
    // opened watches nothing.
    explicit MountWatcher(const std::string& mounts_file, QObject* parent = nullptr);
    ~MountWatcher() override;

    bool watching() const { return fd_ >= 0; }

  signals:
    void changed();

  private:
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace mirelt
