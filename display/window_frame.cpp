/*
 * Sizes a window's client area so that client and frame together fill a design size. Window events
 * and retry timers lead to fit(), which returns at once unless the frame differs from the one last
 * fitted, so a size the user drags to is kept.
 */
#include "display/window_frame.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace mirelt {

namespace {

// The window manager frames a window some time after it is shown, and tells Qt of the
// frame's extents later still: the fit is tried again a few times meanwhile.
constexpr int kRetryMs[] = {30, 120, 400, 1000};

}  // namespace

QSize client_for_outer(QSize outer, QMargins frame, QSize least) {
    const QSize client(outer.width() - frame.left() - frame.right(),
                       outer.height() - frame.top() - frame.bottom());
    // An outer 800 by 600 with margins of 8 left, right and bottom and 31 on top leaves 784 by
    // 561; a least height of 580 would win over the 561.
    return client.expandedTo(least);
}

QMargins window_frame(const QWidget& window) {
    const QRect outer = window.frameGeometry();
    const QRect client = window.geometry();
    return {client.left() - outer.left(), client.top() - outer.top(),
            outer.right() - client.right(), outer.bottom() - client.bottom()};
}

OuterSize::OuterSize(QWidget& window, Design design)
    : QObject(&window), window_(window), design_(std::move(design)) {
    window_.installEventFilter(this);
    fit();
}

void OuterSize::fit() {
    const QMargins frame = window_frame(window_);
    if (frame == fitted_for_) return;
    fitted_for_ = frame;
    const QSize client = client_for_outer(design_.outer(), frame, design_.least());
    if (design_.fixed)
        window_.setFixedSize(client);
    else
        window_.resize(client);
    // A null frame means none is known yet, so the callback waits; the flag is set first so that a
    // nested fit cannot call it twice.
    if (!frame.isNull() && !framed_once_) {
        framed_once_ = true;
        if (design_.framed) design_.framed();
    }
}

void OuterSize::refit() {
    // Margins no real frame has, so fit() does not return early.
    fitted_for_ = QMargins(-1, -1, -1, -1);
    fit();
}

bool OuterSize::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        switch (event->type()) {
            case QEvent::Show:
                for (int ms : kRetryMs) QTimer::singleShot(ms, this, &OuterSize::fit);
                [[fallthrough]];
            case QEvent::Move:
            case QEvent::Resize:
                // The filter sees the event before the window handles it, so the fit waits for the
                // event loop.
                QTimer::singleShot(0, this, &OuterSize::fit);
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace mirelt
