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

namespace {

// The pixels Text12 may gain by growing left from its design place.
int growth_room(const FormWidgets& w, const TextBoxRow& row) {
    return row.number == kGrowingBox ? w.grower.design.left() - w.grower.leftmost : 0;
}

// Text12, standing at its design place, grown left just enough to show its text whole
// at its font, its right edge kept, as far as its leftmost edge.
void grow_for_text(const FormWidgets& w) {
    const TextBox& box = w.text[kGrowingBox];
    QRect place = w.grower.design;
    const int over =
        QFontMetrics(box.widget()->font()).horizontalAdvance(box.multi->toPlainText()) -
        text_room(box);
    if (over <= 0) return;
    place.setLeft(std::max(w.grower.leftmost, place.left() - over));
    box.widget()->setGeometry(place);
}

QString shown_text(const TextBox& box) {
    return box.line ? box.line->text() : box.multi->toPlainText();
}

// The frame's size for its boxes' longest texts, and for the texts they show too.
double point_size(const FormWidgets& w, int frame, bool with_shown) {
    double points = kDesignPoints;
    for (const TextBoxRow& row : kTextBoxes) {
        if (row.frame != frame || !row.widest) continue;
        const TextBox& box = w.text[static_cast<std::size_t>(row.number)];
        QFont font = box.widget()->font();
        font.setPointSizeF(points);
        const int room = text_room(box);
        points = fitting_point_size(font, QString::fromStdString(longest_text(row)), room);
        if (!with_shown) continue;
        font.setPointSizeF(points);
        points = fitting_point_size(font, shown_text(box), room + growth_room(w, row));
    }
    return points;
}

}  // namespace

double frame_point_size(const FormWidgets& w, int frame) {
    return point_size(w, frame, true);
}

bool fits_as_frame_stands(const FormWidgets& w, int box) {
    // Text12's place follows its text.
    if (box == kGrowingBox) return false;
    const TextBox& b = w.text[static_cast<std::size_t>(box)];
    const double base = w.frame_base_points[static_cast<std::size_t>(text_box(box).frame)];
    const QFont font = b.widget()->font();
    if (base <= 0 || font.pointSizeF() != base) return false;
    return QFontMetrics(font).horizontalAdvance(shown_text(b)) <= text_room(b);
}

void fit_frame(const FormWidgets& w, int frame) {
    // Text12's room is measured at its design place.
    const bool grower_here = text_box(kGrowingBox).frame == frame && !w.grower.design.isEmpty();
    if (grower_here) w.text[kGrowingBox].widget()->setGeometry(w.grower.design);
    const double points = frame_point_size(w, frame);
    for (const TextBoxRow& row : kTextBoxes) {
        if (row.frame != frame || !row.widest) continue;
        QWidget* widget = w.text[static_cast<std::size_t>(row.number)].widget();
        QFont font = widget->font();
        font.setPointSizeF(points);
        if (font != widget->font()) widget->setFont(font);
    }
    if (grower_here) grow_for_text(w);
}

void fit_result_boxes(FormWidgets& w) {
    for (int frame = 1; frame < static_cast<int>(w.frame.size()); ++frame) {
        w.frame_base_points[static_cast<std::size_t>(frame)] = point_size(w, frame, false);
        fit_frame(w, frame);
    }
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
