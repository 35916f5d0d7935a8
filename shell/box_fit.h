#pragma once

// Font sizes that let the result boxes show their texts whole. The boxes keep their
// places and sizes; each shows its text at the largest size, up to the design's 9
// points, at which it fits the room inside its border, the longest it can be given too.

#include <QString>
#include <vector>

class QComboBox;
class QFont;

namespace mirelt {

struct FormWidgets;
struct TextBox;

struct LongestText {
    int box;  // Text<box>
    QString text;
};

// The longest text each result box can be given: its label with the widest figure.
const std::vector<LongestText>& longest_box_texts();

// Width in pixels that a box leaves for its text.
int text_room(const TextBox& box);

// The largest size, from `font`'s own down in half points, at which `text` fits
// `room` pixels; the smallest tried when none does.
double fitting_point_size(const QFont& font, const QString& text, int room);

// Sizes a result box's font for the text it shows.
void fit_box_text(const TextBox& box);

// Fits every result box; call once the boxes have their sizes.
void fit_result_boxes(const FormWidgets& w);

// The drive list: its shown entry fits the box, its popup is as wide as its longest entry.
void fit_drive_list(QComboBox* drives);

}  // namespace mirelt
