#include "shell/sunken_box_style.h"

#include <qdrawutil.h>

#include <QPainter>
#include <QStyleOptionFrame>

namespace mirelt {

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
        // Outer pair: grey over white; inner pair: black over light grey.
        qDrawWinPanel(painter, option->rect, option->palette, true, &base);
        return;
    }
    if (element == PE_FrameLineEdit) {
        qDrawWinPanel(painter, option->rect, option->palette, true, nullptr);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

}  // namespace mirelt
