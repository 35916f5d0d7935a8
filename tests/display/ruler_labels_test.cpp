// The rulers' texts as the painter prints them: every label's text, position, font size
// and colour, and the scales, recorded from the surface calls rather than from pixels.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "display/map_painter.h"
#include "mapdata/load_failure.h"
#include "tests/display/test_controls.h"

namespace mirelt {
namespace {

struct Printed {
    std::string text;
    double x, y, font;
    Rgb fore;
    friend bool operator==(const Printed&, const Printed&) = default;
};

std::ostream& operator<<(std::ostream& os, const Printed& p) {
    return os << '"' << p.text << "\" at (" << p.x << ", " << p.y << ") " << p.font << "pt ("
              << int(p.fore.r) << "," << int(p.fore.g) << "," << int(p.fore.b) << ")";
}

struct BoxCall {
    double x1, y1, x2, y2;
    Rgb color;
    friend bool operator==(const BoxCall&, const BoxCall&) = default;
};

// A surface that records what is drawn on it, with the text position semantics of a
// picture control: after a print, x back to the left edge and y one line (10 units) down.
class RecordingSurface : public Surface {
  public:
    void set_scale(double x1, double y1, double x2, double y2) override {
        scale = {x1, y1, x2, y2};
    }
    void clear() override { x_ = y_ = 0; }
    void line(double, double, double, double, Rgb) override {}
    void fill_box(double x1, double y1, double x2, double y2, Rgb color) override {
        boxes.push_back({x1, y1, x2, y2, color});
    }
    void set_text_pos(double x, double y) override {
        x_ = x;
        y_ = y;
    }
    double text_x() const override { return x_; }
    double text_y() const override { return y_; }
    void print(const std::string& text) override {
        printed.push_back({text, x_, y_, font_, fore_});
        x_ = scale[0];
        y_ += 10;
    }
    void set_fore_color(Rgb color) override { fore_ = color; }
    void set_font_size(double points) override { font_ = points; }
    // A ruler `width_px` by `height_px` pixels at 96 DPI, a fixed-pitch font of
    // half-width characters (UTF-8 bytes counted: "×" is two, as it is wide).
    double text_width(const std::string& text) override {
        return static_cast<double>(text.size()) * font_ * 96 / 72 / 2 * (scale[2] - scale[0]) /
               width_px;
    }
    double text_height() override { return font_ * 96 / 72 * 1.25 / px_per_unit_y(); }
    double px_per_unit_x() const override { return width_px / (scale[2] - scale[0]); }
    double px_per_unit_y() const override { return height_px / (scale[3] - scale[1]); }
    double width_px = 23, height_px = 900;
    void set_persistent(bool) override {}
    bool persistent() const override { return false; }

    std::array<double, 4> scale{0, 0, 0, 0};
    std::vector<Printed> printed;
    std::vector<BoxCall> boxes;
    double font() const { return font_; }

  private:
    double x_ = 0, y_ = 0, font_ = 9;
    Rgb fore_ = kBlack;
};

class RulerLabels : public ::testing::Test {
  protected:
    void setup(std::int32_t total) {
        state.drive.total_clusters = total;
        painter.setup_map();
    }
    RecordingSurface& map() { return controls.surface(1); }
    RecordingSurface& top() { return controls.surface(3); }
    RecordingSurface& left() { return controls.surface(5); }

    AppState state;
    test::TestControls<RecordingSurface> controls{std::array<RecordingSurface, 7>{}};
    MapPainter painter{state, controls};
};

TEST_F(RulerLabels, SmallMapLabelsScalesAndFont) {
    setup(4096);
    EXPECT_EQ(map().scale, (std::array<double, 4>{0, 0, 128, 645}));
    EXPECT_EQ(top().scale, (std::array<double, 4>{0, 0, 128, 100}));
    EXPECT_EQ(left().scale, (std::array<double, 4>{0, 0, 100, 645}));
    const std::vector<Printed> top_labels = {{"00H", 0, 0, 8, kWhite},
                                             {"08H", 32, 0, 8, kWhite},
                                             {"10H", 64, 0, 8, kWhite},
                                             {"18H", 96, 0, 8, kWhite},
                                             {"1FH", 124, 0, 8, kWhite}};
    EXPECT_EQ(top().printed, top_labels);
    std::vector<Printed> left_labels;
    const char* texts[] = {"00H", "20H", "40H", "60H", "80H", "A0H", "C0H", "E0H"};
    for (int k = 0; k < 8; ++k) left_labels.push_back({texts[k], 10, 80.0 * k, 8, kWhite});
    EXPECT_EQ(left().printed, left_labels);
    EXPECT_EQ(left().font(), 8);
    EXPECT_TRUE(map().printed.empty());
}

TEST_F(RulerLabels, SmallMapTicks) {
    setup(300);
    // Top: 33 ticks, thick (two units) at every eighth column.
    ASSERT_EQ(top().boxes.size(), 33u);
    EXPECT_EQ(top().boxes[0], (BoxCall{0, 80, 1, 100, kWhite}));
    EXPECT_EQ(top().boxes[1], (BoxCall{4, 80, 4, 100, kWhite}));
    EXPECT_EQ(top().boxes[8], (BoxCall{32, 80, 33, 100, kWhite}));
    EXPECT_EQ(top().boxes[32], (BoxCall{128, 80, 129, 100, kWhite}));
    // Left: m = 0, 128, 256 (all ≤ 300); the band start is thick.
    const std::vector<BoxCall> left_ticks = {
        {80, 0, 100, 2, kWhite}, {80, 20, 100, 20, kWhite}, {80, 40, 100, 40, kWhite}};
    EXPECT_EQ(left().boxes, left_ticks);
    ASSERT_EQ(left().printed.size(), 1u);
    EXPECT_EQ(left().printed[0], (Printed{"00H", 10, 0, 8, kWhite}));
}

TEST_F(RulerLabels, LargeMapLabelsScalesAndFonts) {
    setup(65000);
    // 127 rows: 127 × 8 + 7 × 3.
    EXPECT_EQ(map().scale, (std::array<double, 4>{0, 0, 1056, 1037}));
    EXPECT_EQ(top().scale, (std::array<double, 4>{0, 0, 1060, 100}));
    EXPECT_EQ(left().scale, (std::array<double, 4>{0, 0, 100, 1037}));
    const std::vector<Printed> top_labels = {{"00H", 0, 10, 8, kWhite},
                                             {"80H", 256, 10, 8, kWhite},
                                             {"100H", 517, 10, 8, kWhite},
                                             {"180H", 783, 10, 8, kWhite},
                                             {"1FFH", 1020, 10, 8, kWhite}};
    EXPECT_EQ(top().printed, top_labels);
    std::vector<Printed> left_labels;
    const char* texts[] = {"00H", "20H", "40H", "60H", "80H", "A0H", "C0H", "E0H"};
    const double ys[] = {1, 121, 252, 383, 514, 645, 776, 907};
    for (int k = 0; k < 8; ++k) left_labels.push_back({texts[k], 10, ys[k], 8, kWhite});
    left_labels.push_back({"×100", 0, 40, 6, kWhite});
    EXPECT_EQ(left().printed, left_labels);
    EXPECT_EQ(left().font(), 10) << "left ruler left at 10 points";
    EXPECT_EQ(top().font(), 8);
}

TEST_F(RulerLabels, LargeMapTicks) {
    setup(4097);
    // Top: u = 0, 16, ..., 256; thick (three units) where u is a multiple of 64.
    ASSERT_EQ(top().boxes.size(), 17u);
    EXPECT_EQ(top().boxes[0], (BoxCall{0, 80, 3, 100, kWhite}));
    EXPECT_EQ(top().boxes[1], (BoxCall{66, 80, 66, 100, kWhite}));
    EXPECT_EQ(top().boxes[4], (BoxCall{264, 80, 267, 100, kWhite}));
    EXPECT_EQ(top().boxes[16], (BoxCall{1056, 80, 1059, 100, kWhite}));
    // Left: limit 4097 / 16 = 256.06 → 256; t = 0, 64, ..., 256.
    const std::vector<BoxCall> left_ticks = {{80, 0, 100, 3, kWhite},
                                             {80, 32, 100, 32, kWhite},
                                             {80, 64, 100, 64, kWhite},
                                             {80, 96, 100, 96, kWhite},
                                             {80, 131, 100, 134, kWhite}};
    EXPECT_EQ(left().boxes, left_ticks);
}

// The left ruler's limit is total / 16 rounded to the nearest, ties to even: a tick at
// t = 64k appears only when the rounded limit reaches it.
struct LimitTie {
    std::int32_t total;
    std::size_t ticks;
};

class RulerLimitRounding : public RulerLabels, public ::testing::WithParamInterface<LimitTie> {};

TEST_P(RulerLimitRounding, LastTickFollowsTheRoundedLimit) {
    setup(GetParam().total);
    EXPECT_EQ(left().boxes.size(), GetParam().ticks);
}

INSTANTIATE_TEST_SUITE_P(Ties, RulerLimitRounding,
                         ::testing::Values(LimitTie{5112, 6},  // 319.5 → 320 (even): t = 320 drawn
                                           LimitTie{5111, 5},  // 319.44 → 319
                                           LimitTie{5104, 5},  // 319.0
                                           LimitTie{6136, 7},  // 383.5 → 384 (even): t = 384 drawn
                                           LimitTie{6135, 6},    // 383.44 → 383
                                           LimitTie{5128, 6},    // 320.5 → 320 (even)
                                           LimitTie{5096, 5}));  // 318.5 → 318 (even)

TEST_F(RulerLabels, LargestDriveLaysOutWithBothRulers) {
    setup(2147483647);
    const double rows = 2147483647 / 512 + 1;
    EXPECT_EQ(map().scale, (std::array<double, 4>{0, 0, 1056, rows * 8 + (4194304 / 16) * 3}));
    EXPECT_EQ(top().boxes.size(), 17u);
    EXPECT_EQ(top().printed.size(), 5u);
    // Thinned ticks from the top, right of labels that keep all their digits.
    ASSERT_FALSE(left().boxes.empty());
    EXPECT_LT(left().boxes.size(), 1000u);
    EXPECT_EQ(left().boxes.front().y1, 0);
    EXPECT_GE(left().boxes.front().x1, 80);
    ASSERT_GE(left().printed.size(), 3u);
    EXPECT_EQ(left().printed.front().text, "00H");
    EXPECT_EQ(left().printed.back().text, "×100");
    EXPECT_EQ(left().printed.front().font, 5);
}

}  // namespace
}  // namespace mirelt
