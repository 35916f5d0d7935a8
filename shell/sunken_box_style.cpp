#include "shell/sunken_box_style.h"

#include <QPainter>
#include <QStyleOptionFrame>

namespace mirelt {

namespace {

// The lines of a sunken Windows panel, as qDrawWinPanel draws them, but as filled
// rectangles: a box's border is repainted with the window, and stroking lines through
// the paint engine costs several times as much.
void draw_sunken_panel(QPainter* p, const QRect& r, const QPalette& pal, const QBrush* fill) {
    const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    if (w < 4 || h < 4) return;
    const QColor dark = pal.dark().color(), light = pal.light().color();
    const QColor shadow = pal.shadow().color(), midlight = pal.midlight().color();
    p->fillRect(x, y, w - 1, 1, dark);  // outer: dark above and left, light below and right
    p->fillRect(x, y, 1, h - 1, dark);
    p->fillRect(x, y + h - 1, w, 1, light);
    p->fillRect(x + w - 1, y, 1, h, light);
    p->fillRect(x + 1, y + 1, w - 3, 1, shadow);  // inner: black above and left
    p->fillRect(x + 1, y + 1, 1, h - 3, shadow);
    p->fillRect(x + 1, y + h - 2, w - 2, 1, midlight);  // light grey below and right
    p->fillRect(x + w - 2, y + 1, 1, h - 2, midlight);
    if (fill != nullptr) p->fillRect(x + 2, y + 2, w - 4, h - 4, *fill);
}

}  // namespace

SunkenBoxStyle::SunkenBoxStyle(QObject* owner) : QProxyStyle(nullptr) {
    setParent(owner);
}

void SunkenBoxStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    if (element == PE_PanelLineEdit) {
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        const QBrush base = option->palette.brush(QPalette::Base);
        if (frame == nullptr || frame->lineWidth <= 0) {
            painter->fillRect(option->rect, base);
            return;
        }
        draw_sunken_panel(painter, option->rect, option->palette, &base);
        return;
    }
    if (element == PE_FrameLineEdit) {
        draw_sunken_panel(painter, option->rect, option->palette, nullptr);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

}  // namespace mirelt
