#pragma once

// The main window's surfaces and boxes without a window: seven ImageSurfaces sized
// and coloured as the main window lays them out on a screen of the given pixel size,
// and plain strings for the text boxes. For tests and for tools that render a load.

#include <array>
#include <string>

#include "display/controls.h"
#include "display/design_texts.h"
#include "display/image_surface.h"
#include "display/window_controls.h"
#include "display/window_layout.h"

namespace mirelt {

// Background of the surfaces that have the window colours (Picture2, Picture4).
inline constexpr Rgb kWindowColor = kWhite;

class OffscreenControls : public WindowControls {
  public:
    explicit OffscreenControls(int screen_width_px = 1024, int screen_height_px = 768,
                               double twips_per_pixel = 15.0);

    Surface& picture(int n) override { return image(n); }
    ImageSurface& image(int n);
    const ImageSurface& image(int n) const;

    void set_text(int n, const std::string& text) override;
    std::string text(int n) const override;
    void set_frame5_caption(const std::string& caption) override { frame5_caption_ = caption; }
    std::string frame5_caption() const override { return frame5_caption_; }
    void set_text15_visible(bool visible) override { text15_visible_ = visible; }
    bool text15_visible() const { return text15_visible_; }
    int screen_height_twips() const override { return layout_.screen_height; }

    const WindowLayout& layout() const { return layout_; }

  private:
    WindowLayout layout_;
    std::array<ImageSurface, 7> pictures_;
    std::array<std::string, kTextBoxCount> texts_{};  // design texts set in the constructor
    std::string frame5_caption_ = kFrame5DesignCaption;
    bool text15_visible_ = false;
};

// Colours, border and initial persistent flag of Picture1..7 as the main window has them.
struct PictureLook {
    Rgb background;
    bool bordered;
    bool persistent;
    Rgb fore = kBlack;  // printed text
    // Until a painter sets its own: the histogram's labels are smaller, so " N = 0" fits
    // its narrow surface and "～" the short one.
    double font_points = 8;
    // The table and the histogram print in the boxes' face; the rulers in a fixed pitch.
    bool box_face = false;
};
PictureLook picture_look(int n);

}  // namespace mirelt
