#pragma once

// The style of the window's result line boxes: the sunken 3-D border of a Windows text
// box (two dark lines above and left, two light ones below and right) around the box's
// background, in place of the rounded, antialiased frame of the application's style.
// Everything else, the frame's width included, is the application style's, so a box
// keeps its room for text. (Text12, a multi-line box, gets the same border as a
// sunken Windows panel frame.)

#include <QProxyStyle>

namespace mirelt {

class SunkenBoxStyle : public QProxyStyle {
    Q_OBJECT
  public:
    // The style is the application style's proxy; it belongs to `owner`.
    explicit SunkenBoxStyle(QObject* owner);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace mirelt
