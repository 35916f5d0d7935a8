/*
 * Checks the twip positions that layout_for_screen computes for a screen size, and the rounding of
 * twips_to_pixels. A parameterised test compares four screens through expect_at, with most
 * expected values built from the screen's width and height. Single-value tests then pin the edges
 * of the size classes, the places inside frames and a very wide screen.
 */
#include "display/window_layout.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "display/controls.h"

namespace mirelt {
namespace {

struct Rect {
    int left, top, width, height;
};

// Compares one control field by field, so a run reports each wrong field with the control's name.
// An unknown name makes at() throw std::out_of_range, which fails the test.
void expect_at(const WindowLayout& l, const char* name, Rect r) {
    const auto& p = l.at(name);
    EXPECT_EQ(p.left, r.left) << name << " left";
    EXPECT_EQ(p.top, r.top) << name << " top";
    EXPECT_EQ(p.width, r.width) << name << " width";
    EXPECT_EQ(p.height, r.height) << name << " height";
}

// One screen and the values that depend on its size class. Frame5 and Picture4 widths are written
// as sums, such as 12000 - 8100 + 500 = 4400, to keep the screen width visible.
struct ScreenCase {
    const char* name;
    int width_px, height_px;
    // Expected, in twips.
    int frame_tops[3];  // Frame1, Frame4, Frame2
    bool text9_visible;
    int text9_left;
    Rect picture2;
    int frame5_left, frame5_width, picture4_width;
};

class ScreenLayout : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenLayout, PlacesEveryScreenDependentControl) {
    const auto& c = GetParam();
    // A pixel is 15 twips at 96 DPI (1440 twips to the inch), so 1024x768 becomes 15360 by 11520.
    const int w = c.width_px * 15, h = c.height_px * 15;
    const WindowLayout l = layout_for_screen(w, h);
    // a is the left edge of the column with Frame1, Frame4 and Frame2, b the top of the bottom
    // row. For 1024x768 they are 12768 and 8840, which gives Picture1 a size of 12368 by 8468.
    const int a = w - 2592, b = h - 2680;

    EXPECT_EQ(l.window_width, w);
    EXPECT_EQ(l.window_height, h);
    EXPECT_EQ(l.window_left, 0);
    EXPECT_EQ(l.window_top, 0);
    expect_at(l, "Picture3", {348, 0, a - 400, 312});
    expect_at(l, "Picture5", {0, 312, 348, b - 324});
    expect_at(l, "Picture1", {348, 312, a - 400, b - 372});

    EXPECT_EQ(l.at("Frame1").top, c.frame_tops[0]);
    EXPECT_EQ(l.at("Frame4").top, c.frame_tops[1]);
    EXPECT_EQ(l.at("Frame2").top, c.frame_tops[2]);
    for (const char* f : {"Frame1", "Frame2", "Frame4"}) EXPECT_EQ(l.at(f).left, a) << f;
    expect_at(l, "Frame3", {a - 700, b, 3100, 2052});

    EXPECT_EQ(l.at("Text9").visible, c.text9_visible);
    if (c.text9_visible) expect_at(l, "Text9", {c.text9_left, b + 96, 300, 1812});
    expect_at(l, "Picture2", c.picture2);
    expect_at(l, "Frame5", {c.frame5_left, b, c.frame5_width, 2052});
    expect_at(l, "Picture4", {504, 264, c.picture4_width, 1524});
    expect_at(l, "Picture6", {528, 1752, c.picture4_width, 252});
}

INSTANTIATE_TEST_SUITE_P(FourScreens, ScreenLayout,
                         ::testing::Values(
                             // 9600 by 7200 twips: low (tops 24...), narrow (no Text9).
                             ScreenCase{"640x480",
                                        640,
                                        480,
                                        {24, 876, 1584},
                                        false,
                                        0,
                                        {10, 4520, 3500, 2070},
                                        3470,
                                        9600 - 8100 + 1350,
                                        9600 - 8100 + 1350 - 600},
                             // 12000 by 9000 twips: middle width class.
                             ScreenCase{"800x600",
                                        800,
                                        600,
                                        {324, 1176, 1884},
                                        true,
                                        0,
                                        {288, 6320, 3700, 2070},
                                        4150,
                                        12000 - 8100 + 500,
                                        12000 - 8100 + 500 - 700},
                             // 15360 by 11520 twips: wide.
                             ScreenCase{"1024x768",
                                        1024,
                                        768,
                                        {324, 1176, 1884},
                                        true,
                                        408,
                                        {696, 8840, 4200, 2070},
                                        5100,
                                        15360 - 9068,
                                        15360 - 9068 - 700},
                             ScreenCase{"1280x1024",
                                        1280,
                                        1024,
                                        {324, 1176, 1884},
                                        true,
                                        408,
                                        {696, 12680, 4200, 2070},
                                        5100,
                                        19200 - 9068,
                                        19200 - 9068 - 700}),
                         [](const auto& info) {
                             // GoogleTest needs a distinct name for each case. This one uses the
                             // width alone, so two screens of equal width would clash.
                             return std::string("Screen") + std::to_string(info.param.width_px);
                         });

// The low class ends at 7999 twips of height; the narrow class includes a width of 10000 and the
// middle one 13000. Going from 13000 to 13001 switches the formula, so Frame5 shrinks from 5400 to
// 3933 twips although the screen grows.
TEST(WindowLayout, WidthAndHeightClassBoundaries) {
    EXPECT_EQ(layout_for_screen(15000, 7999).at("Frame1").top, 24);
    EXPECT_EQ(layout_for_screen(15000, 8000).at("Frame1").top, 324);
    EXPECT_FALSE(layout_for_screen(10000, 9000).at("Text9").visible);
    EXPECT_TRUE(layout_for_screen(10001, 9000).at("Text9").visible);
    EXPECT_EQ(layout_for_screen(10001, 9000).at("Text9").left, 0);
    EXPECT_EQ(layout_for_screen(13000, 9000).at("Frame5").width, 13000 - 8100 + 500);
    EXPECT_EQ(layout_for_screen(13001, 9000).at("Frame5").width, 13001 - 9068);
    EXPECT_EQ(layout_for_screen(13001, 9000).at("Text9").left, 408);
}

// Places inside a frame are relative to it: on this screen Frame1 starts at 12768, yet Drive2
// within it has left 144.
TEST(WindowLayout, ControlsInsideFramesKeepTheirDesignPlaces) {
    const WindowLayout l = layout_for_screen(15360, 11520);
    EXPECT_EQ(l.at("Drive2").parent, "Frame1");
    expect_at(l, "Drive2", {144, 288, 2100, 276});
    EXPECT_EQ(l.at("Text10").parent, "Frame4");
    expect_at(l, "Text10", {168, 264, 2076, 264});
    EXPECT_EQ(l.at("Picture7").parent, "Frame5");
    expect_at(l, "Text15", {72, 1848, 420, 180});
    for (const char* t : {"Text1", "Text2", "Text3", "Text4", "Text5", "Text11", "Text12"}) {
        EXPECT_EQ(l.at(t).parent, "Frame2") << t;
    }
    EXPECT_EQ(l.at("Text4").top, 1224);
    EXPECT_EQ(l.at("Text11").top, 1896);
    expect_at(l, "Text12", {1440, 2184, 804, 300});
    for (const char* t : {"Text8", "Text7", "Text13", "Text6", "Text14"}) {
        EXPECT_EQ(l.at(t).parent, "Frame3") << t;
        EXPECT_EQ(l.at(t).left, 72);
        EXPECT_EQ(l.at(t).width, 2900);
    }
    EXPECT_EQ(l.at("Text14").top, 1704);
    // Seven pictures, the text boxes, five frames and Drive2. A control added to the layout must
    // be counted here.
    EXPECT_EQ(l.controls.size(), 7u + std::size_t{kTextBoxCount} + 5u + 1u);
    EXPECT_THROW(l.at("Picture8"), std::out_of_range);
}

TEST(WindowLayout, ScreensPastSixteenBitTwipsStillLayOut) {
    // 2560 by 1440 pixels at 96 DPI: 38400 twips wide.
    const WindowLayout l = layout_for_screen(38400, 21600);
    // A signed 16-bit number ends at 32767, below both the screen's 38400 twips and the resulting
    // Picture1 width of 35408.
    EXPECT_EQ(l.at("Picture1").width, 38400 - 2592 - 400);
    EXPECT_EQ(l.at("Frame5").width, 38400 - 9068);
}

// The second argument is twips per pixel and may be fractional: 7.5 belongs to 192 DPI. 12368 and
// 8468 are Picture1's size at 1024x768; cutting off the fraction would give 824 and 564, one pixel
// less each.
TEST(WindowLayout, TwipsToPixelsRoundsToNearest) {
    EXPECT_EQ(twips_to_pixels(12368, 15), 825);  // 824.53
    EXPECT_EQ(twips_to_pixels(8468, 15), 565);   // 564.53
    EXPECT_EQ(twips_to_pixels(22, 15), 1);
    EXPECT_EQ(twips_to_pixels(7, 15), 0);
    EXPECT_EQ(twips_to_pixels(300, 7.5), 40);
}

}  // namespace
}  // namespace mirelt
