#pragma once

// The controls of the main window that the map painter and the statistics draw on
// or fill: the main window itself, an offscreen stand-in of the same layout, or a
// test fixture.

#include <string>

#include "display/surface.h"

namespace mirelt {

class WindowControls {
  public:
    virtual ~WindowControls() = default;

    // Picture1 to Picture7.
    virtual Surface& picture(int n) = 0;
    // Text1 to Text<kTextBoxCount> of display/controls.h (UTF-8); std::out_of_range for
    // a number the window has no box of.
    virtual void set_text(int n, const std::string& text) = 0;
    virtual std::string text(int n) const = 0;
    virtual void set_frame5_caption(const std::string& caption) = 0;
    virtual std::string frame5_caption() const = 0;
    virtual void set_text15_visible(bool visible) = 0;
    // The screen's height in twips (the histogram's label offsets depend on it).
    virtual int screen_height_twips() const = 0;
};

}  // namespace mirelt
