/*
 * Ties a running child to the Qt event loop through socket notifiers on its output descriptors and
 * on a pidfd, or a timer in its place. Output goes to one callback as it arrives. Whichever event
 * first finds the child reapable stops the notifiers, drains the remaining output and then reports
 * the result, once.
 */
#include "launch/process_watcher.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

namespace mirelt {

namespace {

constexpr int kReapIntervalMs = 20;

// Readable once the process has ended; -1 where the kernel has no pidfds (before 5.3).
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
    // A failing call also gives -1, which puts the timer to work instead.
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

QSocketNotifier* read_notifier(int fd, QObject* parent) {
    return fd >= 0 ? new QSocketNotifier(fd, QSocketNotifier::Read, parent) : nullptr;
}

// Deletion is deferred because this can run inside the notifier's own activated signal; disabling
// it stops further signals until then. The reference lets the member itself be nulled, so a second
// drop does nothing.
void drop(QSocketNotifier*& notifier) {
    if (!notifier) return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    notifier = nullptr;
}

}  // namespace

ProcessWatcher::ProcessWatcher(std::unique_ptr<ChildProcess> child, ChildProcess::Sink on_output,
                               std::function<void(const ExecResult&)> on_finished, QObject* parent)
    : QObject(parent),
      child_(std::move(child)),
      on_output_(std::move(on_output)),
      on_finished_(std::move(on_finished)) {
    for (OutputStream stream : {OutputStream::out, OutputStream::err, OutputStream::progress}) {
        QSocketNotifier*& notifier = notifier_of(stream);
        notifier = read_notifier(child_->fd(stream), this);
        if (notifier)
            connect(notifier, &QSocketNotifier::activated, this,
                    [this, stream] { readable(stream); });
    }

    pidfd_ = open_pidfd(child_->pid());
    if (pidfd_ >= 0) {
        exit_ = new QSocketNotifier(pidfd_, QSocketNotifier::Read, this);
        connect(exit_, &QSocketNotifier::activated, this, &ProcessWatcher::check_exit);
    } else {
        reap_timer_ = new QTimer(this);
        connect(reap_timer_, &QTimer::timeout, this, &ProcessWatcher::check_exit);
        reap_timer_->start(kReapIntervalMs);
    }
    // It may have ended before the pidfd was opened.
    QTimer::singleShot(0, this, &ProcessWatcher::check_exit);
}

QSocketNotifier*& ProcessWatcher::notifier_of(OutputStream stream) {
    switch (stream) {
        case OutputStream::out:
            return out_;
        case OutputStream::err:
            return err_;
        case OutputStream::progress:
            break;
    }
    return progress_;
}

ProcessWatcher::~ProcessWatcher() {
    drop(out_);
    drop(err_);
    drop(progress_);
    drop(exit_);
    // Closed after its notifier is disabled, so Qt does not go on watching a closed descriptor.
    if (pidfd_ >= 0) ::close(pidfd_);
}

void ProcessWatcher::readable(OutputStream stream) {
    child_->read_available(stream, on_output_);
    // A negative descriptor means the stream is finished, so nothing is left to watch.
    if (child_->fd(stream) < 0) drop(notifier_of(stream));
}

void ProcessWatcher::cancel() {
    // Once the child is reaped, its process id may be given to another process, so no group is
    // ended after that.
    if (finished_) return;
    child_->end_group();
    check_exit();
}

void ProcessWatcher::check_exit() {
    if (finished_ || !child_->try_reap()) return;
    // Set before the callbacks run, so a cancel() or a late timer event during them returns at
    // once. The notifiers go before their descriptors are closed, and the final output is
    // delivered before the result.
    finished_ = true;
    drop(out_);
    drop(err_);
    drop(progress_);
    drop(exit_);
    if (reap_timer_) reap_timer_->stop();
    child_->drain_and_close(on_output_);
    if (on_finished_) on_finished_(child_->result());
}

}  // namespace mirelt
