#include "display/window_layout.h"

#include <cmath>
#include <stdexcept>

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
    auto& c = l.controls;
    c["Picture1"] = {"", 384, 336, 6516, 4044};
    c["Picture3"] = {"", 384, 0, 6516, 324};
    c["Picture5"] = {"", 24, 336, 348, 4068};
    c["Picture2"] = {"", 696, 4440, 4188, 2196};
    c["Text9"] = {"", 408, 4584, 300, 1812};
    c["Frame1"] = {"", 6996, 312, 2400, 756};
    c["Drive2"] = {"Frame1", 144, 288, 2100, 276};
    c["Frame4"] = {"", 7008, 1152, 2400, 612};
    c["Text10"] = {"Frame4", 168, 264, 2076, 264};
    c["Frame2"] = {"", 7032, 1824, 2400, 2556};
    c["Frame3"] = {"", 7368, 4584, 3100, 2052};
    c["Frame5"] = {"", 4992, 4560, 2268, 2052};
    c["Picture4"] = {"Frame5", 504, 264, 3780, 1524};
    c["Picture6"] = {"Frame5", 528, 1752, 3756, 252};
    c["Picture7"] = {"Frame5", 48, 264, 468, 1548};
    c["Text15"] = {"Frame5", 72, 1848, 420, 180};

    const struct {
        const char* name;
        int top;
    } frame2_boxes[] = {{"Text1", 288},  {"Text2", 600},  {"Text3", 912},
                        {"Text4", 1224}, {"Text5", 1560}, {"Text11", 1896}};
    for (const auto& b : frame2_boxes) c[b.name] = {"Frame2", 48, b.top, 2300, 300};
    c["Text12"] = {"Frame2", 1440, 2184, 804, 300};

    const struct {
        const char* name;
        int top;
    } frame3_boxes[] = {
        {"Text8", 264}, {"Text7", 624}, {"Text13", 984}, {"Text6", 1344}, {"Text14", 1704}};
    for (const auto& b : frame3_boxes) c[b.name] = {"Frame3", 72, b.top, 2900, 264};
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
