/*
 * Keeps the whole path apart from what the line edit displays. Setting a path, or a watched size,
 * font, style or focus event, recomputes the displayed text from that copy.
 */
#include "shell/path_box.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <algorithm>

#include "shell/box_fit.h"
#include "shell/form_widgets.h"

namespace mirelt {

PathBox::PathBox(QLineEdit* box) : QObject(box), box_(box) {
    box_->installEventFilter(this);
}

void PathBox::set_text(const QString& whole) {
    whole_ = whole;
    box_->setToolTip(whole_);
    show_text();
}

void PathBox::show_text() {
    const QString shown = box_->hasFocus()
                              ? whole_
                              : QFontMetrics(box_->font())
                                    .elidedText(whole_, Qt::ElideMiddle,
                                                std::max(0, text_room(TextBox{box_, nullptr})));
    // setText clears the undo history even for equal text, so an unchanged result is not set
    // again.
    if (box_->text() != shown) box_->setText(shown);
    box_->setCursorPosition(0);  // a text longer than the box shows its start
}

bool PathBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == box_) {
        switch (event->type()) {
            // Size and focus have already changed when these arrive, so show_text measures the new
            // state.
            case QEvent::Resize:
            case QEvent::FontChange:
            case QEvent::StyleChange:
            case QEvent::FocusIn:
            case QEvent::FocusOut:
                show_text();
                break;
            default:
                break;
        }
    }
    // False lets the box handle the event itself too.
    return false;
}

}  // namespace mirelt
