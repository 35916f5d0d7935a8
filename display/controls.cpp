/*
 * Finds a text box's row by its number and builds control names and longest texts from numbers and
 * rows.
 */
#include "display/controls.h"

#include <stdexcept>

namespace mirelt {

const TextBoxRow& text_box(int n) {
    if (n < 1 || n > kTextBoxCount) throw std::out_of_range("no Text" + std::to_string(n));
    // Text1 is row 0; the check above keeps the unsigned index in range.
    return kTextBoxes[static_cast<std::size_t>(n - 1)];
}

std::string text_box_name(int n) {
    return "Text" + std::to_string(n);
}

std::string holder_name(int frame) {
    return frame == 0 ? std::string() : "Frame" + std::to_string(frame);
}

std::string longest_text(const TextBoxRow& box) {
    return box.widest ? std::string(box.label) + box.widest : std::string();
}

}  // namespace mirelt
