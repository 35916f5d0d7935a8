#include "display/window_layout.h"

#include <cmath>
#include <stdexcept>

#include "display/controls.h"

namespace mirelt {

const ControlPlacement& WindowLayout::at(std::string_view name) const {
    auto it = controls.find(name);
    if (it == controls.end()) throw std::out_of_range("no control " + std::string(name));
    return it->second;
}

int twips_to_pixels(int twips, double twips_per_pixel) {
    return static_cast<int>(std::lround(twips / twips_per_pixel));
}

namespace {

// Design placements; startup then moves and sizes the screen-dependent ones.
// Arithmetic stays in int: a screen wider than 16-bit twips (2560 pixels at 96 DPI)
// must still get a window rather than an overflow at startup.
void add_design_placements(WindowLayout& l) {
    auto place = [&](const std::string& name, int frame, const Twips& t) {
        l.controls[name] = {holder_name(frame), t.left, t.top, t.width, t.height};
    };
    for (const ControlRow& c : kOtherControls) place(c.name, c.frame, c.place);
    for (const TextBoxRow& b : kTextBoxes) place(text_box_name(b.number), b.frame, b.place);
}

}  // namespace

WindowLayout layout_for_screen(int width_twips, int height_twips) {
    WindowLayout l;
    l.screen_width = width_twips;
    l.screen_height = height_twips;
    add_design_placements(l);
    auto& c = l.controls;

    const int w = width_twips;
    const int h = height_twips;
    l.window_width = w;
    l.window_height = h;
    const int a = l.window_width - 2592;
    const int b = l.window_height - 2680;

    auto place = [&](const char* name, int left, int top, int width, int height) {
        auto& p = c[name];
        p.left = left;
        p.top = top;
        p.width = width;
        p.height = height;
    };
    place("Picture3", 348, 0, a - 400, 312);
    place("Picture5", 0, 312, 348, b - 324);
    place("Picture1", 348, 312, a - 400, b - 372);
    c["Text9"].left = 352;
    c["Text9"].width = 300;
    c["Text9"].top = b + 96;

    const bool low = h < 8000;
    c["Frame1"].top = low ? 24 : 324;
    c["Frame4"].top = low ? 876 : 1176;
    c["Frame2"].top = low ? 1584 : 1884;

    c["Frame1"].left = a;
    c["Frame2"].left = a;
    c["Frame4"].left = a;
    c["Frame3"].left = a - 700;
    c["Frame3"].top = b;
    c["Picture2"].top = b;
    c["Picture2"].height = 2070;
    c["Frame5"].top = b;

    auto& text9 = c["Text9"];
    auto& pic2 = c["Picture2"];
    auto& frame5 = c["Frame5"];
    auto& pic4 = c["Picture4"];
    if (w > 13000) {
        text9.left = 408;
        pic2.width = 4200;
        pic2.left = 696;
        frame5.left = 5100;
        frame5.width = w - 9068;
        pic4.width = frame5.width - 700;
    } else if (w > 10000) {
        text9.left = 0;
        pic2.width = 3700;
        pic2.left = 288;
        frame5.left = 4150;
        frame5.width = w - 8100 + 500;
        pic4.width = frame5.width - 700;
    } else {
        text9.visible = false;
        pic2.width = 3500;
        pic2.left = 10;
        frame5.left = 3470;
        frame5.width = w - 8100 + 1350;
        pic4.width = frame5.width - 600;
    }
    c["Picture6"].width = pic4.width;

    l.window_top = 0;
    l.window_left = (w - l.window_width) / 2;
    return l;
}

WindowLayout layout_for_client(int width_twips, int height_twips, int screen_height_twips) {
    // A window of height H has its lowest controls end 610 twips above H, the room its
    // caption, menu bar and borders took; 90 of them stay as a margin below.
    constexpr int kCaptionAndMenu = 610 - 90;
    WindowLayout l = layout_for_screen(width_twips, height_twips + kCaptionAndMenu);
    l.screen_height = screen_height_twips;
    return l;
}

}  // namespace mirelt
