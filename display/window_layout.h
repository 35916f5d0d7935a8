#pragma once

// Where the main window puts each of its controls on a screen of a given size.
// A pure function of the screen size in twips, so every width and height class
// can be checked without a screen of that size.

#include <map>
#include <string>
#include <string_view>

namespace mirelt {

struct ControlPlacement {
    std::string parent;  // "" for the window's client area, else the holding frame
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool visible = true;
};

struct WindowLayout {
    int screen_width = 0;  // twips
    int screen_height = 0;
    int window_left = 0;
    int window_top = 0;
    int window_width = 0;
    int window_height = 0;
    // By object name: every control of display/controls.h.
    std::map<std::string, ControlPlacement, std::less<>> controls;

    // Throws std::out_of_range for a name the window does not have.
    const ControlPlacement& at(std::string_view name) const;
};

WindowLayout layout_for_screen(int width_twips, int height_twips);

// The same layout for a client area of the given size, whose title bar and menu bar
// are already taken off: its lowest controls end a little above the client's bottom.
// `screen_height_twips` stays what the histogram's label offsets go by.
WindowLayout layout_for_client(int width_twips, int height_twips, int screen_height_twips);

// Twips to whole pixels, rounded to nearest.
int twips_to_pixels(int twips, double twips_per_pixel);

}  // namespace mirelt
