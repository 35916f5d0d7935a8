/*
 * Renders the main window's pictures and box texts in memory. The constructor turns the screen's
 * pixels into twips, computes the layout from them, then sizes each surface from its placement and
 * look. Pictures and boxes are numbered from 1 but stored from 0, so each access by number checks
 * it before indexing.
 */
#include "display/offscreen_controls.h"

#include <cmath>
#include <stdexcept>

namespace mirelt {

PictureLook picture_look(int n) {
    switch (n) {
        case 1:
            return {kBlack, false, false};
        case 2:
            return {kWindowColor, true, true, kBlack, 8, true};
        case 3:
            return {kTeal, false, true};
        case 4:
            return {kWindowColor, true, true, kBlack, 8, true};
        case 5:
            return {kTeal, false, true};
        case 6:
            return {kTeal, false, true, kWhite, 7, true};
        case 7:
            return {kTeal, false, true, kWhite, 7, true};
        default:
            throw std::out_of_range("no Picture" + std::to_string(n));
    }
}

namespace {

ImageSurface make_surface(const WindowLayout& layout, int n, double tpp) {
    const auto look = picture_look(n);
    const auto& p = layout.at("Picture" + std::to_string(n));
    // A border takes one pixel on each side: at 15 twips per pixel a Picture2 of 4200 by 2070
    // twips covers 280 by 138 pixels and gets a surface of 278 by 136.
    const int border = look.bordered ? 2 : 0;
    ImageSurface s(twips_to_pixels(p.width, tpp) - border, twips_to_pixels(p.height, tpp) - border,
                   look.background, tpp);
    s.set_persistent(look.persistent);
    s.set_fore_color(look.fore);
    s.set_font_size(look.font_points);
    if (look.box_face) s.use_box_face();
    return s;
}

int screen_twips(int px, double tpp) {
    return static_cast<int>(std::lround(px * tpp));
}

}  // namespace

// layout_ must stay declared before pictures_: members are initialised in declaration order, and
// each make_surface call reads the finished layout.
OffscreenControls::OffscreenControls(int screen_width_px, int screen_height_px,
                                     double twips_per_pixel)
    : layout_(layout_for_screen(screen_twips(screen_width_px, twips_per_pixel),
                                screen_twips(screen_height_px, twips_per_pixel))),
      pictures_{
          make_surface(layout_, 1, twips_per_pixel), make_surface(layout_, 2, twips_per_pixel),
          make_surface(layout_, 3, twips_per_pixel), make_surface(layout_, 4, twips_per_pixel),
          make_surface(layout_, 5, twips_per_pixel), make_surface(layout_, 6, twips_per_pixel),
          make_surface(layout_, 7, twips_per_pixel)} {
    // Only captions start with their design label; the other boxes stay empty until set_text fills
    // them.
    for (const TextBoxRow& box : kTextBoxes)
        if (box.kind == BoxKind::caption)
            texts_[static_cast<std::size_t>(box.number - 1)] = box.label;
}

ImageSurface& OffscreenControls::image(int n) {
    if (n < 1 || n > 7) throw std::out_of_range("no Picture" + std::to_string(n));
    return pictures_[n - 1];
}

const ImageSurface& OffscreenControls::image(int n) const {
    if (n < 1 || n > 7) throw std::out_of_range("no Picture" + std::to_string(n));
    return pictures_[n - 1];
}

void OffscreenControls::set_text(int n, const std::string& text) {
    text_box(n);  // throws for a number the window has no box of
    texts_[static_cast<std::size_t>(n - 1)] = text;
}

std::string OffscreenControls::text(int n) const {
    // Called for its exception alone, so that a bad number never reaches the index below.
    text_box(n);
    return texts_[static_cast<std::size_t>(n - 1)];
}

}  // namespace mirelt
