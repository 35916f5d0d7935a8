/*
 * Gives the code that draws and counts access to the form's controls by number. Most texts go
 * straight to their widget, and a text too wide for its box has the whole frame fitted again.
 * Text10 goes another way: its text is kept here, and the box catches up once per turn of the
 * event loop. The widgets are held by reference, so the FormWidgets must outlive this object.
 */
#include "shell/form_window_controls.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>
#include <stdexcept>

#include "display/controls.h"
#include "shell/box_fit.h"
#include "shell/path_box.h"

namespace mirelt {

namespace {
constexpr int kEntryBox = 10;  // Text10, "File/Path Name"
}  // namespace

FormWindowControls::FormWindowControls(const FormWidgets& widgets, int screen_height_twips)
    : w_(widgets),
      screen_height_twips_(screen_height_twips),
      path_box_(new PathBox(w_.text[kEntryBox].line)) {
    entry_text_ = w_.text[kEntryBox].line->text().toStdString();
    // textEdited reports only the user's edits, not texts set by the program, so showing a text
    // does not come back here.
    QObject::connect(w_.text[kEntryBox].line, &QLineEdit::textEdited,
                     [this](const QString& typed) { entry_text_ = typed.toStdString(); });
}

void FormWindowControls::show_entry_box() {
    if (!entry_box_stale_) return;
    entry_box_stale_ = false;
    path_box_->set_text(QString::fromStdString(entry_text_));
}

PictureBox& FormWindowControls::picture_box(int n) {
    if (n < 1 || n > 7) throw std::out_of_range("no Picture" + std::to_string(n));
    return *w_.picture[n];
}

const TextBox& FormWindowControls::box(int n) const {
    return w_.text[static_cast<std::size_t>(text_box(n).number)];
}

void FormWindowControls::set_text(int n, const std::string& text) {
    const TextBox& b = box(n);
    if (n == kEntryBox) {
        entry_text_ = text;
        // One timer serves any number of changes: after 1000 calls in one turn, the box is laid
        // out once, with the last text. Text10 is the timer's context, so the call is dropped if
        // the box is gone.
        if (!entry_box_stale_) {
            entry_box_stale_ = true;
            QTimer::singleShot(0, b.line, [this] { show_entry_box(); });
        }
        return;
    }
    // The text goes in before the fit is checked, since the check measures what the box shows.
    const QString q = QString::fromStdString(text);
    if (b.line) {
        b.line->setText(q);
        b.line->setCursorPosition(0);  // a long text shows its start, as a text box does
    } else {
        b.multi->setPlainText(q);
    }
    // A text longer than its box's longest makes its frame smaller; the next clear
    // brings the frame's own size back.
    if (const TextBoxRow& row = text_box(n); row.widest && !fits_as_frame_stands(w_, n))
        fit_frame(w_, row.frame);
}

std::string FormWindowControls::text(int n) const {
    const TextBox& b = box(n);
    // Answers from the kept text, because the box may still show an older one.
    if (n == kEntryBox) return entry_text_;
    return (b.line ? b.line->text() : b.multi->toPlainText()).toStdString();
}

void FormWindowControls::set_frame5_caption(const std::string& caption) {
    w_.frame[5]->setTitle(QString::fromStdString(caption));
}

std::string FormWindowControls::frame5_caption() const {
    return w_.frame[5]->title().toStdString();
}

void FormWindowControls::set_text15_visible(bool visible) {
    w_.text[15].widget()->setVisible(visible);
}

}  // namespace mirelt
