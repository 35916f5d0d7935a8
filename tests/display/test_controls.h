#pragma once

// The one WindowControls of the tests: seven pictures of the test's own surface type
// (pixels, a call log, ruler metrics) and text boxes, Frame5's caption and Text15's
// visibility kept as set, so a test reads back what the code under test wrote.

#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "display/controls.h"
#include "display/window_controls.h"

namespace mirelt::test {

template <class Picture>
class TestControls : public WindowControls {
  public:
    // `design` is what every text box and Frame5's caption show before anything sets them.
    explicit TestControls(std::array<Picture, 7> pictures, const std::string& design = {},
                          int screen_height_twips = 11520)
        : pictures_(std::move(pictures)), frame5_(design), screen_height_(screen_height_twips) {
        texts_.fill(design);
    }

    Surface& picture(int n) override { return surface(n); }
    // Picture<n> as the test's own surface type.
    Picture& surface(int n) { return pictures_.at(index(n)); }
    void set_text(int n, const std::string& text) override { texts_.at(index(n)) = text; }
    std::string text(int n) const override { return texts_.at(index(n)); }
    void set_frame5_caption(const std::string& caption) override { frame5_ = caption; }
    std::string frame5_caption() const override { return frame5_; }
    void set_text15_visible(bool visible) override { text15_visible_ = visible; }
    bool text15_visible() const { return text15_visible_; }
    int screen_height_twips() const override { return screen_height_; }

  private:
    // Numbers below 1 wrap to a huge index, so at() throws for them too.
    static std::size_t index(int n) { return static_cast<std::size_t>(n) - 1; }

    std::array<Picture, 7> pictures_;
    std::array<std::string, kTextBoxCount> texts_;
    std::string frame5_;
    bool text15_visible_ = true;
    int screen_height_;
};

}  // namespace mirelt::test
