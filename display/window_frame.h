#pragma once

// Dialogs laid out for an outer size: the window manager's frame (title bar, borders) is
// part of it, so the client gets what is left. The frame is known only once the window
// manager has framed the window; until then, and where there is none (offscreen), the
// client takes the whole size.

#include <QMargins>
#include <QObject>
#include <QSize>
#include <functional>

class QWidget;

namespace mirelt {

// The client size that gives the outer size `outer` inside `frame`, but never less than
// `least`, what the window's controls need: a frame taller than the design allowed for
// must not cut them off.
QSize client_for_outer(QSize outer, QMargins frame, QSize least);

// The frame the window manager has put round a top-level window so far.
QMargins window_frame(const QWidget& window);

// Keeps a top-level window's client at client_for_outer() of its design size, again each
// time the frame it has changes.
class OuterSize : public QObject {
  public:
    struct Design {
        std::function<QSize()> outer;  // the outer size in pixels
        std::function<QSize()> least;  // what the controls need, in pixels
        bool fixed = false;            // the user cannot resize it
        // After the first fit with a frame, e.g. to centre the window by its outer size.
        std::function<void()> framed;
    };
    OuterSize(QWidget& window, Design design);

    // Sizes the client for the frame the window has now, when it differs from the last.
    void fit();
    // Sizes it again whatever the frame: the design size has changed.
    void refit();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget& window_;
    Design design_;
    QMargins fitted_for_{-1, -1, -1, -1};
    bool framed_once_ = false;
};

}  // namespace mirelt
