#pragma once

// Drives a started ChildProcess from the Qt event loop: its output as it arrives, its
// end as soon as it happens, without polling in a busy loop.

#include <QObject>
#include <functional>
#include <memory>

#include "launch/child_process.h"

class QSocketNotifier;
class QTimer;

namespace mirelt {

class ProcessWatcher : public QObject {
  public:
    // `child` must have been started.
    ProcessWatcher(std::unique_ptr<ChildProcess> child, ChildProcess::Sink on_output,
                   std::function<void(const ExecResult&)> on_finished, QObject* parent = nullptr);
    ~ProcessWatcher() override;

    bool finished() const { return finished_; }
    // Ends the child's process group and reports the end at once.
    void cancel();
    ExecResult result() const { return child_->result(); }

  private:
    void readable(OutputStream stream);
    void check_exit();
    QSocketNotifier*& notifier_of(OutputStream stream);

    std::unique_ptr<ChildProcess> child_;
    ChildProcess::Sink on_output_;
    std::function<void(const ExecResult&)> on_finished_;
    QSocketNotifier* out_ = nullptr;
    QSocketNotifier* err_ = nullptr;
    QSocketNotifier* progress_ = nullptr;
    QSocketNotifier* exit_ = nullptr;  // on a pidfd, readable once the child has ended
    QTimer* reap_timer_ = nullptr;     // stands in where pidfds are not available
    int pidfd_ = -1;
    bool finished_ = false;
};

}  // namespace mirelt
