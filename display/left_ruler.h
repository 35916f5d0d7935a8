#pragma once

// The rulers' printed texts, and the large map's left ruler (Picture5): a tick every 4
// rows, a long one at each band of 16 rows, and at the start of band k a label that
// reads the band's first cluster number / 100H in hexadecimal. Past about 65,000
// clusters ticks and labels would crowd, so both are thinned by powers of two: ticks to
// at least 3 device pixels apart, labels so that none overlaps another nor "×100", the
// long tick staying at every labelled band. Rather than lose a digit, the labels' font
// shrinks from 8 down to 5 points.

#include <cstdint>
#include <string>
#include <vector>

#include "display/surface.h"

namespace mirelt {

// A text as printed on a ruler: where it starts and its size, in the ruler's user units.
struct RulerText {
    std::string text;
    double x = 0, y = 0, width = 0, height = 0;
};

// Prints a text at (x, y) in the surface's current font and says where it went.
RulerText print_ruler_text(Surface& s, double x, double y, const std::string& text);

// The label of band k: its first cluster number (k × 16 × 512) / 100H, as "20H".
std::string band_label(std::int64_t k);

// Draws the ruler for a drive of `total` clusters on a surface whose scale is set (font
// and colour as the painter sets them), and returns the texts printed.
std::vector<RulerText> draw_large_left_ruler(Surface& left, std::int32_t total);

}  // namespace mirelt
