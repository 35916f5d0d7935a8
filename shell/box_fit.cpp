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

#include "shell/form_widgets.h"
#include "stats/box_labels.h"

namespace mirelt {

namespace {

// Widest figures: the 64-bit product of two 31-bit counts for byte counts; eight hex
// digits (a negative count shows its 32-bit form), in the widest digit of the font;
// the clusters in use of the largest FAT32 drive; the percentages at 100.
constexpr const char kWidestBytes[] = "4,611,686,014,132,420,609";
constexpr const char kWidestHex[] = "DDDDDDDDH";

constexpr double kDesignPoints = 9.0;
constexpr double kSmallestPoints = 5.0;
// QLineEdit keeps this many pixels free on each side of its text inside the frame.
constexpr int kLineEditMargin = 2;

QString label(const char* text, const char* figure) {
    return QString::fromUtf8(text) + QString::fromUtf8(figure);
}

}  // namespace

const std::vector<LongestText>& longest_box_texts() {
    static const std::vector<LongestText> texts = {
        {1, label(kText1Label, "100.00")},       {2, label(kText2Label, kWidestHex)},
        {3, label(kText3Label, kWidestHex)},     {4, label(kText4Label, kWidestHex)},
        {5, label(kText5Label, kWidestHex)},     {11, label(kText11Label, kWidestHex)},
        {12, QStringLiteral("(268,435,445)")},   {6, label(kText6Label, "100.00%")},
        {7, label(kText7Label, kWidestBytes)},   {8, label(kText8Label, kWidestBytes)},
        {13, label(kText13Label, kWidestBytes)}, {14, label(kText14Label, kWidestBytes)},
    };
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

void fit_box_text(const TextBox& box) {
    QWidget* widget = box.widget();
    const QString text = box.line ? box.line->text() : box.multi->toPlainText();
    QFont font = widget->font();
    font.setPointSizeF(kDesignPoints);
    font.setPointSizeF(fitting_point_size(font, text, text_room(box)));
    if (font != widget->font()) widget->setFont(font);
}

void fit_result_boxes(const FormWidgets& w) {
    for (const LongestText& t : longest_box_texts()) fit_box_text(w.text[t.box]);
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
