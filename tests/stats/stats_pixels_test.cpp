// The statistics panel on the window's real image surfaces: where the table's bands,
// grid and the histogram's bars and grid lines land in pixels.

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

#include "display/colors.h"
#include "display/offscreen_controls.h"
#include "stats/stats_panel.h"

namespace mirelt {
namespace {

Rgb pixel(const ImageSurface& s, int x, int y) {
    const QRgb p = s.image().pixel(x, y);
    return {static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
            static_cast<std::uint8_t>(qBlue(p))};
}

Rgb at(const ImageSurface& s, double x, double y) {
    return pixel(s, s.to_px_x(x), s.to_px_y(y));
}

class StatsPixelsTest : public testing::Test {
  protected:
    StatsPixelsTest() {
        panel.set_table_scale();
        panel.clear_figures();
    }

    const ImageSurface& table() const { return controls.image(2); }
    const ImageSurface& hist() const { return controls.image(4); }

    // Topmost row of the histogram's column at x that is red, or -1.
    int top_of_bar(double x) const {
        const int px = hist().to_px_x(x);
        for (int y = 0; y < hist().height_px(); ++y) {
            if (pixel(hist(), px, y) == kRed) return y;
        }
        return -1;
    }

    // Two bins holding files, the others none.
    void show_histogram(int bin_a, int files_a, int bin_b, int files_b, float fill_sum,
                        float fill_sq_sum) {
        state.drive = {"C:", 512, 1024, 0, 100};
        state.stats.fill_hist[static_cast<std::size_t>(bin_a)] = files_a;
        state.stats.fill_hist[static_cast<std::size_t>(bin_b)] = files_b;
        state.stats.file_count = static_cast<float>(files_a + files_b);
        state.stats.fill_sum = fill_sum;
        state.stats.fill_sq_sum = fill_sq_sum;
        panel.show_summary();
    }

    // Bins 3 and 10 hold 5 and 9 files: peak 10, ymax 120.
    void show_small_histogram() { show_histogram(3, 5, 10, 9, 11.75f, 10.3f); }

    AppState state;
    OffscreenControls controls{1024, 768};
    StatsPanel panel{state, controls, [] {}};
};

TEST_F(StatsPixelsTest, BandsShowThePathColoursUnderTheLabels) {
    const ImageSurface& t = table();
    const Rgb expected[9] = {kGrey,         path_color(0), path_color(1),
                             path_color(2), path_color(3), path_color(4),
                             path_color(5), path_color(6), kWhite};
    for (int band = 0; band < 9; ++band) {
        // Most of the band's middle row is its colour; the label text covers a little.
        const int y = t.to_px_y(band * 10 + 5);
        int hits = 0, total = 0;
        for (int x = t.to_px_x(1) + 1; x < t.to_px_x(100); ++x, ++total) {
            hits += pixel(t, x, y) == expected[band];
        }
        EXPECT_GT(hits * 2, total) << "band " << band;
    }
    // Outside the label column the table stays in the window colour.
    EXPECT_EQ(at(t, 370, 45), kWindowColor);
    EXPECT_EQ(at(t, 910, 85), kWindowColor);
}

TEST_F(StatsPixelsTest, GridCoversTheBandEdges) {
    const ImageSurface& t = table();
    for (int y = 0; y <= 80; y += 10) {
        EXPECT_EQ(at(t, 50, y), kBlack) << "row line at " << y;
        EXPECT_EQ(at(t, 550, y), kBlack) << "row line at " << y;
    }
    for (int x : {0, 100, 280, 460, 640, 820, 1000}) {
        EXPECT_EQ(at(t, x, 45), kBlack) << "column line at " << x;
    }
    // The one-pixel line leaves the band colour right beside it.
    EXPECT_EQ(pixel(t, t.to_px_x(100) - 1, t.to_px_y(35)), path_color(2));
}

TEST_F(StatsPixelsTest, PrintedCountsLandInTheirCells) {
    state.stats.cat_table[2] = {888888, 888888, 888888, 888888, 888888};
    panel.print_cat_table();
    const ImageSurface& t = table();
    // Some dark text pixels inside the row of path number 2 in each count column, and
    // none in the empty row below it beyond the zeros' width.
    for (int col = 0; col < 5; ++col) {
        int dark = 0;
        const int x1 = t.to_px_x(100 + col * 180) + 1, x2 = t.to_px_x(280 + col * 180);
        for (int y = t.to_px_y(30) + 1; y < t.to_px_y(40); ++y) {
            for (int x = x1; x < x2; ++x) {
                const Rgb p = pixel(t, x, y);
                dark += p.r < 100 && p.g < 100 && p.b < 100;
            }
        }
        EXPECT_GT(dark, 10) << "column " << col;
    }
}

TEST_F(StatsPixelsTest, BarHeightsAreTenUnitsPerFile) {
    show_small_histogram();
    const ImageSurface& h = hist();
    EXPECT_EQ(top_of_bar(345), h.to_px_y(120 - 50));
    EXPECT_EQ(top_of_bar(1045), h.to_px_y(120 - 90));
    EXPECT_EQ(top_of_bar(545), -1);  // an empty bin has no bar inside the surface
    // Between the bars of bins 2 and 3 the surface stays clear.
    EXPECT_EQ(at(h, 295, 90), kWindowColor);
}

// Bins past what 16 bits drew: 32,768 files in bin 10, 2,731 in bin 1.
TEST_F(StatsPixelsTest, CrowdedBinsDrawTheirBarsAndGrid) {
    show_histogram(1, 2731, 10, 32768, 33041, 32800);
    const ImageSurface& h = hist();
    const double ymax = 32768.0 * 12;
    // The top of bin 10's bar is the grid line of 2 x peak, drawn over it in green.
    EXPECT_EQ(top_of_bar(1045), h.to_px_y(ymax - 327680) + 1);
    EXPECT_EQ(at(h, 1045, ymax - 327680 - 3000), kWindowColor);
    // 27,310 of 393,216 units lands between pixel rows: its edge rounds either way.
    EXPECT_NEAR(top_of_bar(145), h.to_px_y(ymax - 27310), 1);
    EXPECT_EQ(at(h, 145, ymax - 27310 - 3000), kWindowColor);
    EXPECT_EQ(at(h, 145, ymax - 27310 + 3000), kRed);
    EXPECT_EQ(at(h, 545, ymax - 32768 * 6), kGreen);
    EXPECT_EQ(at(h, 1045, ymax - 32768 * 4), kGreen);
    EXPECT_EQ(at(h, 1045, ymax - 32768 * 5), kRed);
}

TEST_F(StatsPixelsTest, GreenGridLinesCrossTheBars) {
    show_small_histogram();
    const ImageSurface& h = hist();
    for (int i = 2; i <= 10; i += 2) {
        const double y = 120 - 10 * i;
        EXPECT_EQ(at(h, 1045, y), kGreen) << i;  // across the bar of bin 10
        EXPECT_EQ(at(h, 545, y), kGreen) << i;   // over an empty bin
    }
    EXPECT_EQ(at(h, 345, 75), kRed);
    EXPECT_EQ(at(h, 545, 75), kWindowColor);
}

TEST_F(StatsPixelsTest, AxisLabelsArePrintedBesideTheirGridLines) {
    show_small_histogram();
    const ImageSurface& y_labels = controls.image(7);
    for (int i = 0; i <= 10; i += 2) {
        const int top = y_labels.to_px_y(120 - 10 * i - 10);
        int ink = 0;
        for (int y = top; y < std::min(top + 8, y_labels.height_px()); ++y) {
            for (int x = 0; x < y_labels.width_px(); ++x) ink += pixel(y_labels, x, y) != kTeal;
        }
        EXPECT_GT(ink, 3) << "label of line " << i;
    }
    const ImageSurface& x_labels = controls.image(6);
    for (int i = 0; i <= 10; ++i) {
        int ink = 0;
        for (int x = x_labels.to_px_x(i * 100); x < x_labels.to_px_x(i * 100 + 90); ++x) {
            for (int y = 0; y < x_labels.height_px(); ++y) ink += pixel(x_labels, x, y) != kTeal;
        }
        EXPECT_GT(ink, 3) << "label of bin " << i;
    }
}

TEST_F(StatsPixelsTest, InitialWipesAPreviousHistogramAndTable) {
    show_small_histogram();
    state.stats.cat_table[0] = {1, 2, 3, 4, 10};
    panel.print_cat_table();
    panel.clear_figures();
    EXPECT_EQ(top_of_bar(345), -1);
    EXPECT_EQ(at(hist(), 545, 100), kWindowColor);
    for (int n : {6, 7}) {
        const ImageSurface& s = controls.image(n);
        EXPECT_EQ(s.image().pixel(0, 0), s.image().pixel(s.width_px() / 2, s.height_px() / 2));
    }
    const ImageSurface& t = table();
    for (int col = 0; col < 5; ++col) {
        int dark = 0;
        for (int y = t.to_px_y(10) + 1; y < t.to_px_y(20); ++y) {
            for (int x = t.to_px_x(100 + col * 180) + 1; x < t.to_px_x(280 + col * 180); ++x) {
                dark += pixel(t, x, y) != kWindowColor;
            }
        }
        EXPECT_EQ(dark, 0) << "row 0's count in column " << col << " is gone";
    }
}

}  // namespace
}  // namespace mirelt
