#include "shell/box_fit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTextEdit>
#include <algorithm>

#include "display/controls.h"
#include "shell/form_widgets.h"

namespace mirelt {

namespace {

constexpr double kDesignPoints = 9.0;
constexpr double kSmallestPoints = 5.0;
// QLineEdit keeps this many pixels free on each side of its text inside the frame.
constexpr int kLineEditMargin = 2;

}  // namespace

const std::vector<LongestText>& longest_box_texts() {
    static const std::vector<LongestText> texts = [] {
        std::vector<LongestText> all;
        for (const TextBoxRow& box : kTextBoxes)
            if (box.widest) all.push_back({box.number, QString::fromStdString(longest_text(box))});
        return all;
    }();
    return texts;
}

int text_room(const TextBox& box) {
    if (box.line) {
        QStyleOptionFrame option;
        option.initFrom(box.line);
        option.rect = box.line->rect();
        option.lineWidth =
            box.line->hasFrame()
                ? box.line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box.line)
                : 0;
        const QRect contents =
            box.line->style()->subElementRect(QStyle::SE_LineEditContents, &option, box.line);
        const QMargins text = box.line->textMargins();
        return contents.width() - text.left() - text.right() - 2 * kLineEditMargin;
    }
    // Text12: the document has no margin, so all inside the frame is text.
    return box.multi->contentsRect().width();
}

double fitting_point_size(const QFont& font, const QString& text, int room) {
    QFont trial = font;
    double points = font.pointSizeF();
    for (; points > kSmallestPoints; points -= 0.5) {
        trial.setPointSizeF(points);
        if (QFontMetrics(trial).horizontalAdvance(text) <= room) return points;
    }
    return kSmallestPoints;
}

double frame_point_size(const FormWidgets& w, int frame) {
    double points = kDesignPoints;
    for (const TextBoxRow& row : kTextBoxes) {
        if (row.frame != frame || !row.widest) continue;
        const TextBox& box = w.text[static_cast<std::size_t>(row.number)];
        QFont font = box.widget()->font();
        font.setPointSizeF(points);
        const int room = text_room(box);
        const QString shown = box.line ? box.line->text() : box.multi->toPlainText();
        for (const QString& text : {QString::fromStdString(longest_text(row)), shown}) {
            points = fitting_point_size(font, text, room);
            font.setPointSizeF(points);
        }
    }
    return points;
}

void fit_frame(const FormWidgets& w, int frame) {
    const double points = frame_point_size(w, frame);
    for (const TextBoxRow& row : kTextBoxes) {
        if (row.frame != frame || !row.widest) continue;
        QWidget* widget = w.text[static_cast<std::size_t>(row.number)].widget();
        QFont font = widget->font();
        font.setPointSizeF(points);
        if (font != widget->font()) widget->setFont(font);
    }
}

void fit_result_boxes(const FormWidgets& w) {
    for (int frame = 1; frame < static_cast<int>(w.frame.size()); ++frame) fit_frame(w, frame);
}

void fit_drive_list(QComboBox* drives) {
    QString longest;
    int widest = 0;
    QFont font = drives->font();
    const QFontMetrics metrics(font);
    for (int i = 0; i < drives->count(); ++i) {
        const int width = metrics.horizontalAdvance(drives->itemText(i));
        if (width > widest) {
            widest = width;
            longest = drives->itemText(i);
        }
    }
    if (longest.isEmpty()) return;
    QStyleOptionComboBox option;
    option.initFrom(drives);
    option.rect = drives->rect();
    const QRect field = drives->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                        QStyle::SC_ComboBoxEditField, drives);
    font.setPointSizeF(fitting_point_size(font, longest, field.width()));
    drives->setFont(font);
    // The popup's entries are shown at the list's size but may be wider than the box.
    QAbstractItemView* popup = drives->view();
    popup->setMinimumWidth(
        std::max(drives->width(), QFontMetrics(font).horizontalAdvance(longest) + 32));
}

}  // namespace mirelt
