/*
 * Paints a group box's outline itself and leaves the caption to the style, which also supplies
 * both rectangles.
 */
#include "display/etched_frame.h"

#include <QPainter>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <algorithm>

namespace mirelt {

namespace {

const QColor kShadow(128, 128, 128);
const QColor kLight(255, 255, 255);

}  // namespace

QRect EtchedFrame::outline_rect() const {
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this);
}

void EtchedFrame::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QRect frame = outline_rect();
    const QRect label =
        style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);

    painter.setPen(kShadow);
    // drawRect's outline reaches one pixel past the rectangle's width and height, hence the 2: in
    // a frame 100 wide, dark covers columns 0 to 98 and light 1 to 99.
    painter.drawRect(frame.adjusted(0, 0, -2, -2));
    painter.setPen(kLight);
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
    // The caption interrupts the outline, as on a frame control, whatever room the style
    // leaves between the outline and the caption's top.
    if (!title().isEmpty()) {
        // Starts at the higher of the two tops; bottom() is the last row inside, so the height
        // adds 1.
        const QRect gap(label.left() - 2, std::min(frame.top(), label.top()), label.width() + 4,
                        label.bottom() - std::min(frame.top(), label.top()) + 1);
        painter.fillRect(gap, palette().window());
    }

    // Label only, or the style would draw its own frame too; drawn after the fill, which would
    // erase it.
    option.subControls = QStyle::SC_GroupBoxLabel;
    painter.drawComplexControl(QStyle::CC_GroupBox, option);
}

}  // namespace mirelt
