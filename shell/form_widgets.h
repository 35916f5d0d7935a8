#pragma once

// The controls of Form1, built with their object names, captions, colours, fonts and
// borders, and placed from a WindowLayout.

#include <QRect>
#include <array>

#include "display/controls.h"
#include "display/picture_box.h"
#include "display/window_layout.h"

class QGroupBox;
class QLineEdit;
class QTextEdit;
class QWidget;

namespace mirelt {

class DriveList;

// A text box: single-line boxes are QLineEdits, Text9, Text12 and Text15 QTextEdits.
struct TextBox {
    QLineEdit* line = nullptr;
    QTextEdit* multi = nullptr;
    QWidget* widget() const;
};

// Where Text12 (kGrowingBox) may stand, in its frame's pixels: its design rectangle and
// the leftmost edge it may grow to for a wide figure.
struct GrowingPlace {
    QRect design;
    int leftmost = 0;
};

struct FormWidgets {
    std::array<PictureBox*, 8> picture{};           // 1 to 7
    std::array<TextBox, kTextBoxCount + 1> text{};  // 1 to kTextBoxCount
    std::array<QGroupBox*, 6> frame{};              // 1 to 5
    DriveList* drive2 = nullptr;
    GrowingPlace grower;  // set by apply_layout
    // Each frame's size for its result boxes' longest texts alone (0 until laid out): while
    // a frame stands at it, a text that fits there leaves the frame's size as it is.
    std::array<double, 6> frame_base_points{};
};

// Builds every control as a child of `client` (the window's client area, teal).
FormWidgets build_form_widgets(QWidget* client, double twips_per_pixel);

// Moves and sizes every control; Text9 is hidden where the layout says so.
void apply_layout(FormWidgets& w, const WindowLayout& layout, double twips_per_pixel);

// The widget of a control by its object name (Picture1, Text10, Frame5, Drive2, ...).
QWidget* form_widget(const FormWidgets& w, const std::string& name);

}  // namespace mirelt
