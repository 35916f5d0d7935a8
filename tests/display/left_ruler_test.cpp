// The large map's left ruler on surfaces of the window's ruler size (23 pixels wide), at
// scale 1 and 2: as drawn by the ruler's formulas wherever those neither crowd nor
// overlap, and thinned, never overlapping, never losing a digit beyond.

#include "display/left_ruler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "display/image_surface.h"
#include "display/map_geometry.h"

namespace mirelt {
namespace {

constexpr int kRulerWidth = 23;

struct Ruler {
    ImageSurface surface;
    double height;  // user units
};

Ruler ruler_for(std::int32_t total, int height_px, double dpr) {
    Ruler r{ImageSurface(kRulerWidth, height_px, kTeal), 0};
    r.surface.set_device_pixel_ratio(dpr);
    r.height = static_cast<double>(MapGeometry(true).height(total));
    r.surface.set_scale(0, 0, 100, r.height);
    r.surface.set_fore_color(kWhite);
    r.surface.set_font_size(8);
    return r;
}

// The ruler as the formulas draw it: a tick every t = 64 up to total / 16 (rounded, ties
// to even), thick at multiples of 256, labels "00H" to "E0H" where t reaches 512 k.
void draw_formula_ruler(Surface& left, std::int32_t total) {
    const double ys[] = {1, 121, 252, 383, 514, 645, 776, 907};
    const char* texts[] = {"00H", "20H", "40H", "60H", "80H", "A0H", "C0H", "E0H"};
    const auto limit = static_cast<int>(std::nearbyint(total / 16.0));
    for (int t = 0; t <= limit; t += 64) {
        const double y = (t / 16) * 8 + (t / 256) * 3;
        left.fill_box(80, y, 100, t % 256 != 0 ? y : y + 3, kWhite);
        if (t % 512 == 0 && t / 512 < 8) {
            left.set_text_pos(10, ys[t / 512]);
            left.print(texts[t / 512]);
        }
    }
    left.set_font_size(6);
    left.set_text_pos(0, 40);
    left.print("×100");
    left.set_font_size(10);
}

struct Window {
    int height_px;
    double dpr;
};
const Window kWindows[] = {{560, 1}, {1000, 1}, {560, 2}, {1000, 2}};

TEST(LeftRuler, EqualsTheFormulasWhereNothingCrowds) {
    for (const Window w : kWindows) {
        for (const std::int32_t total :
             {4097, 5112, 8191, 8192, 30000, 50000, 65000, 65527, 65528, 65536}) {
            SCOPED_TRACE(std::to_string(total) + " on " + std::to_string(w.height_px) + " at " +
                         std::to_string(w.dpr));
            Ruler drawn = ruler_for(total, w.height_px, w.dpr);
            Ruler formula = ruler_for(total, w.height_px, w.dpr);
            draw_large_left_ruler(drawn.surface, total);
            draw_formula_ruler(formula.surface, total);
            EXPECT_EQ(drawn.surface.image(), formula.surface.image());
            EXPECT_EQ(drawn.surface.font_size(), 10);
        }
    }
}

// A label's box in device pixels down the ruler: from its top to its line's bottom.
struct Span {
    double top, bottom;
};
Span device_span(const ImageSurface& s, const RulerText& t) {
    const double dpr = s.device_pixel_ratio();
    const double top = s.to_px_y(t.y) * dpr;
    return {top, top + t.height * s.px_per_unit_y() * dpr};
}

TEST(LeftRuler, LabelsNeverOverlapAndKeepEveryDigit) {
    for (const Window w : kWindows) {
        for (const std::int32_t total :
             {65537, 100000, 523256, 1046524, 2096126, 30000000, 268435445}) {
            SCOPED_TRACE(std::to_string(total) + " on " + std::to_string(w.height_px) + " at " +
                         std::to_string(w.dpr));
            Ruler r = ruler_for(total, w.height_px, w.dpr);
            const std::vector<RulerText> texts = draw_large_left_ruler(r.surface, total);
            ASSERT_GE(texts.size(), 3u);
            const RulerText& unit = texts.back();
            EXPECT_EQ(unit.text, "×100");
            // Labels: every 2^s-th band from band 0, all up to the last band on the map.
            const std::vector<RulerText> labels(texts.begin(), texts.end() - 1);
            std::int64_t step = 0;
            for (std::size_t i = 0; i < labels.size(); ++i) {
                const std::int64_t k =
                    i == 0 ? 0 : static_cast<std::int64_t>(std::lround((labels[i].y + 10) / 131));
                if (i == 1) step = k;
                EXPECT_EQ(labels[i].text, band_label(k));
                EXPECT_EQ(k, static_cast<std::int64_t>(i) * step);
                EXPECT_LT(k * 8192, std::int64_t{total});
            }
            EXPECT_EQ(step & (step - 1), 0) << "a power of two: " << step;
            EXPECT_EQ(labels[0].text, "00H");
            // Inside the ruler's width, and clear of each other and of "×100".
            std::vector<RulerText> all = texts;
            std::sort(all.begin(), all.end(), [](auto& a, auto& b) { return a.y < b.y; });
            for (std::size_t i = 0; i < all.size(); ++i) {
                EXPECT_GE(all[i].x, 0) << all[i].text;
                EXPECT_LE(all[i].x + all[i].width, 100 + 1e-9) << all[i].text;
                if (i == 0) continue;
                EXPECT_GE(device_span(r.surface, all[i]).top,
                          device_span(r.surface, all[i - 1]).bottom)
                    << all[i - 1].text << " then " << all[i].text;
            }
            // Not thinned more than needed: half the step would crowd the labels.
            if (step > 1) {
                const double half =
                    131.0 * static_cast<double>(step / 2) * r.surface.px_per_unit_y() * w.dpr;
                const double line = labels[0].height * r.surface.px_per_unit_y() * w.dpr;
                const double first_half =
                    (131.0 * static_cast<double>(step / 2) - 10 - unit.y - unit.height) *
                    r.surface.px_per_unit_y() * w.dpr;
                EXPECT_TRUE(half < line + 2 || first_half < 2) << step;
            }
        }
    }
}

// The surface that records the boxes drawn on it, in pixel rows, and passes every call on.
class TickRecorder : public Surface {
  public:
    explicit TickRecorder(ImageSurface& s) : s_(s) {}
    void set_scale(double x1, double y1, double x2, double y2) override {
        s_.set_scale(x1, y1, x2, y2);
    }
    void clear() override { s_.clear(); }
    void line(double x1, double y1, double x2, double y2, Rgb c) override {
        s_.line(x1, y1, x2, y2, c);
    }
    void fill_box(double x1, double y1, double x2, double y2, Rgb c) override {
        if (s_.to_px_y(y1) < s_.height_px())
            ticks.push_back({s_.to_px_y(y1), s_.to_px_y(y2), y1, x1});
        s_.fill_box(x1, y1, x2, y2, c);
    }
    void set_text_pos(double x, double y) override { s_.set_text_pos(x, y); }
    double text_x() const override { return s_.text_x(); }
    double text_y() const override { return s_.text_y(); }
    void print(const std::string& text) override { s_.print(text); }
    void set_fore_color(Rgb c) override { s_.set_fore_color(c); }
    void set_font_size(double points) override { s_.set_font_size(points); }
    double text_width(const std::string& text) override { return s_.text_width(text); }
    double text_height() override { return s_.text_height(); }
    double px_per_unit_x() const override { return s_.px_per_unit_x(); }
    double px_per_unit_y() const override { return s_.px_per_unit_y(); }
    void set_persistent(bool on) override { s_.set_persistent(on); }
    bool persistent() const override { return s_.persistent(); }

    struct Tick {
        int top, bottom;  // pixel rows, inclusive
        double y, x;      // user units
    };
    std::vector<Tick> ticks;

  private:
    ImageSurface& s_;
};

TEST(LeftRuler, TicksStandThreePixelsApartLongAtEachLabelledBand) {
    for (const Window w : kWindows) {
        for (const std::int32_t total : {65000, 523256, 2096126, 268435445}) {
            SCOPED_TRACE(std::to_string(total) + " on " + std::to_string(w.height_px) + " at " +
                         std::to_string(w.dpr));
            Ruler r = ruler_for(total, w.height_px, w.dpr);
            TickRecorder left(r.surface);
            const std::vector<RulerText> texts = draw_large_left_ruler(left, total);
            const auto& ticks = left.ticks;
            ASSERT_GE(ticks.size(), 4u);
            for (std::size_t i = 1; i < ticks.size(); ++i) {
                EXPECT_GE((ticks[i].top - ticks[i - 1].top) * w.dpr, 3) << "at " << ticks[i].y;
                EXPECT_GT(ticks[i].top, ticks[i - 1].bottom) << "apart, at " << ticks[i].y;
            }
            // A long tick (two pixel rows or more) at each labelled band, one row elsewhere.
            std::size_t long_ticks = 0;
            for (const auto& tick : ticks) {
                const bool labelled = std::any_of(texts.begin(), texts.end() - 1, [&](auto& t) {
                    return std::abs(t.y + (t.y < 2 ? -1 : 10) - tick.y) < 1e-9;
                });
                if (labelled) {
                    EXPECT_GE(tick.bottom - tick.top, 1) << "long at " << tick.y;
                    ++long_ticks;
                } else {
                    EXPECT_EQ(tick.bottom, tick.top) << "short at " << tick.y;
                }
            }
            EXPECT_GE(long_ticks, 2u);
            // The labels end where the ticks start (their advance may reach one pixel
            // into the first tick column: the glyphs' own spacing).
            const double pixel = 1 / r.surface.px_per_unit_x();
            for (std::size_t i = 0; i + 1 < texts.size(); ++i)
                EXPECT_LE(texts[i].x + texts[i].width, ticks.front().x + pixel + 1e-9)
                    << texts[i].text;
        }
    }
}

}  // namespace
}  // namespace mirelt
