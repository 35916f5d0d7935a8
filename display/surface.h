#pragma once

// A drawing surface (Picture1 to Picture7) as the painters and statistics use it.
// Coordinates are user units of the scale last set; before any scale, twips with
// (0, 0) at the top-left. Texts are UTF-8.

#include <string>

#include "display/colors.h"

namespace mirelt {

class Surface {
  public:
    virtual ~Surface() = default;

    // Scale: (x1, y1) is the top-left and (x2, y2) the bottom-right of the inner area.
    virtual void set_scale(double x1, double y1, double x2, double y2) = 0;
    // Erase to the background colour; text position back to (0, 0).
    virtual void clear() = 0;
    // Solid one-pixel line.
    virtual void line(double x1, double y1, double x2, double y2, Rgb color) = 0;
    // Filled rectangle, edges included; zero width or height draws a line; clipped.
    virtual void fill_box(double x1, double y1, double x2, double y2, Rgb color) = 0;

    virtual void set_text_pos(double x, double y) = 0;
    virtual double text_x() const = 0;
    virtual double text_y() const = 0;
    // Top-left of the text at the text position, no background; then x goes back to
    // the left edge and y one text line down, in user units.
    virtual void print(const std::string& text) = 0;
    virtual void set_fore_color(Rgb color) = 0;
    virtual void set_font_size(double points) = 0;
    // The width of a text and the height of a line in the current font, in user units.
    virtual double text_width(const std::string& text) = 0;
    virtual double text_height() = 0;
    // Pixels (logical, as the window's coordinates) per user unit across and down the
    // surface: how far apart two positions show.
    virtual double px_per_unit_x() const = 0;
    virtual double px_per_unit_y() const = 0;

    virtual void set_persistent(bool on) = 0;
    virtual bool persistent() const = 0;
};

}  // namespace mirelt
