#pragma once

// Font sizes that let the result boxes show their texts whole. The boxes keep their
// places and sizes. The result boxes of one frame share one size, the largest, up to
// the design's 9 points, at which each fits its longest text (display/controls.h) in
// the room inside its border; so boxes that stand together look alike and keep their
// size from one load to the next. Text12 shows a wider count by growing to the left
// (display/controls.h); a text longer than the table foresees that does not fit so (a
// hand-made map's figures) makes its whole frame smaller until the next clear.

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

// The size for the result boxes of Frame<frame>: each fits its longest text and the
// text it shows, Text12 at its widest reach.
double frame_point_size(const FormWidgets& w, int frame);

// Gives the result boxes of Frame<frame> their size; Text12 its place for its text.
void fit_frame(const FormWidgets& w, int frame);

// Whether Text<box>'s text fits at its frame's size while the frame stands at the size of
// its longest texts: fitting the frame again would then give it the same size, so a load
// that sets its figures one by one need not measure every box of the frame each time.
bool fits_as_frame_stands(const FormWidgets& w, int box);

// Fits every frame's result boxes; call once the boxes have their sizes.
void fit_result_boxes(FormWidgets& w);

// The drive list: its shown entry fits the box, its popup is as wide as its longest entry.
void fit_drive_list(QComboBox* drives);

}  // namespace mirelt
