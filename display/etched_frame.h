#pragma once

// A frame with the engraved 3-D outline of a Windows frame control (a dark line with a
// light one beside it), visible on any background; its caption is drawn by the style.

#include <QGroupBox>

namespace mirelt {

class EtchedFrame : public QGroupBox {
    Q_OBJECT
  public:
    explicit EtchedFrame(const QString& caption, QWidget* parent = nullptr)
        : QGroupBox(caption, parent) {}

    // The rectangle the outline runs along, in the frame's own coordinates.
    QRect outline_rect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace mirelt
