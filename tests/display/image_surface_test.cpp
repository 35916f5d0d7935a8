#include "display/image_surface.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <vector>

#include "tests/display/surface_fixture.h"

namespace mirelt {
namespace {

using test::any_pixel;
using test::color_at;

QRgb px(const ImageSurface& s, int x, int y) {
    return s.image().pixel(x, y) & 0xffffff;
}
constexpr QRgb kRedPx = 0xff0000, kGreenPx = 0x00ff00, kBlackPx = 0x000000;

// 2.5 pixels per unit: user coordinates rarely land on pixel boundaries.
struct ScaledSurface : ::testing::Test {
    ImageSurface s{250, 250, kBlack};
    void SetUp() override { s.set_scale(0, 0, 100, 100); }
};

TEST_F(ScaledSurface, BoxIncludesItsEdgesAndMeetsALineAtTheSameCoordinate) {
    s.fill_box(10, 10, 20, 20, kRed);
    const int left = s.to_px_x(10), right = s.to_px_x(20);
    const int top = s.to_px_y(10), bottom = s.to_px_y(20);
    for (int y = top; y <= bottom; ++y) {
        EXPECT_EQ(px(s, left, y), kRedPx);
        EXPECT_EQ(px(s, right, y), kRedPx);
        EXPECT_EQ(px(s, left - 1, y), kBlackPx);
        EXPECT_EQ(px(s, right + 1, y), kBlackPx);
    }
    EXPECT_EQ(px(s, left, top - 1), kBlackPx);
    EXPECT_EQ(px(s, left, bottom + 1), kBlackPx);

    // Vertical and horizontal lines at the box's coordinates cover exactly its edges.
    s.line(20, 0, 20, 100, kGreen);
    s.line(0, 10, 100, 10, kGreen);
    for (int y = top; y <= bottom; ++y) {
        EXPECT_EQ(px(s, right, y), kGreenPx);
        EXPECT_EQ(px(s, right - 1, y), y == top ? kGreenPx : kRedPx);
    }
    for (int x = left; x <= right; ++x) EXPECT_EQ(px(s, x, top), kGreenPx);
    EXPECT_EQ(px(s, left, top + 1), kRedPx);
}

TEST_F(ScaledSurface, ZeroWidthOrHeightBoxIsAOnePixelLine) {
    s.fill_box(40, 10, 40, 30, kRed);
    const int x = s.to_px_x(40);
    for (int y = s.to_px_y(10); y <= s.to_px_y(30); ++y) {
        EXPECT_EQ(px(s, x, y), kRedPx);
        EXPECT_EQ(px(s, x - 1, y), kBlackPx);
        EXPECT_EQ(px(s, x + 1, y), kBlackPx);
    }
    s.fill_box(50, 60, 70, 60, kGreen);
    const int y = s.to_px_y(60);
    EXPECT_EQ(px(s, s.to_px_x(60), y), kGreenPx);
    EXPECT_EQ(px(s, s.to_px_x(60), y - 1), kBlackPx);
    EXPECT_EQ(px(s, s.to_px_x(60), y + 1), kBlackPx);
}

TEST_F(ScaledSurface, BoxesAreClippedToTheSurface) {
    s.fill_box(-50, -50, 4, 4, kRed);        // runs off the top-left
    s.fill_box(96, 96, 5000, 5000, kGreen);  // runs off the bottom-right
    s.fill_box(-300, 20, -200, 40, kRed);    // wholly outside
    s.fill_box(150, 150, 120, 120, kRed);    // corners given in reverse, outside
    EXPECT_EQ(px(s, 0, 0), kRedPx);
    EXPECT_EQ(px(s, s.to_px_x(4), s.to_px_y(4)), kRedPx);
    EXPECT_EQ(px(s, s.to_px_x(4) + 1, 0), kBlackPx);
    EXPECT_EQ(px(s, 249, 249), kGreenPx);
    EXPECT_EQ(px(s, s.to_px_x(96) - 1, 249), kBlackPx);
    EXPECT_FALSE(any_pixel(s, 0, 10, 100, 90, kRed));
}

TEST_F(ScaledSurface, CoordinatesFarOutsideClipInsteadOfOverflowing) {
    s.fill_box(-1e300, 50, 1e300, 50, kRed);
    EXPECT_EQ(px(s, 0, s.to_px_y(50)), kRedPx);
    EXPECT_EQ(px(s, 249, s.to_px_y(50)), kRedPx);
    s.fill_box(3e9, 0, 4e9, 100, kGreen);  // past the int range, wholly to the right
    s.line(3e9, -1e12, 4e9, 1e12, kGreen);
    s.fill_box(std::nan(""), 0, 10, 10, kGreen);
    s.line(std::nan(""), 0, 10, 10, kGreen);
    EXPECT_FALSE(any_pixel(s, 0, 0, 100, 100, kGreen));

    // A line from far outside to far outside shows the part that crosses the surface.
    s.line(-1e12, -1e12, 1e12, 1e12, kGreen);
    EXPECT_EQ(px(s, s.to_px_x(50), s.to_px_y(50)), kGreenPx);
    EXPECT_EQ(px(s, 0, 0), kGreenPx);
    EXPECT_EQ(px(s, 249, 249), kGreenPx);
    EXPECT_EQ(px(s, 249, 0), kBlackPx);
}

TEST_F(ScaledSurface, DiagonalLineRunsBetweenTheMappedEnds) {
    s.line(10, 10, 90, 50, kRed);
    EXPECT_EQ(px(s, s.to_px_x(10), s.to_px_y(10)), kRedPx);
    EXPECT_EQ(px(s, s.to_px_x(90), s.to_px_y(50)), kRedPx);
    EXPECT_EQ(px(s, s.to_px_x(50), s.to_px_y(30)), kRedPx);
    EXPECT_FALSE(any_pixel(s, 0, 60, 100, 100, kRed));
}

TEST(ImageSurface, BeforeAnyScaleUnitsAreTwips) {
    ImageSurface s(100, 100, kBlack, 15.0);
    s.fill_box(150, 300, 299, 449, kRed);  // pixels 10..19 by 20..29
    EXPECT_EQ(px(s, 10, 20), kRedPx);
    EXPECT_EQ(px(s, 19, 29), kRedPx);
    EXPECT_EQ(px(s, 9, 20), kBlackPx);
    EXPECT_EQ(px(s, 20, 29), kBlackPx);
    EXPECT_EQ(px(s, 19, 30), kBlackPx);
}

TEST(ImageSurface, ClearErasesToTheBackgroundAndResetsTheTextPosition) {
    ImageSurface s(60, 40, kTeal);
    s.set_scale(0, 0, 60, 40);
    s.fill_box(0, 0, 60, 40, kRed);
    s.set_text_pos(20, 30);
    s.clear();
    EXPECT_FALSE(any_pixel(s, 0, 0, 60, 40, kRed));
    EXPECT_EQ(color_at(s, 30, 20), kTeal);
    EXPECT_EQ(s.text_x(), 0);
    EXPECT_EQ(s.text_y(), 0);
}

TEST(ImageSurface, PrintDrawsAtTheTextPositionWithoutBackgroundThenMovesOneLineDown) {
    ImageSurface s(400, 200, kTeal);
    s.set_scale(0, 0, 200, 100);  // 2 pixels per unit
    s.set_fore_color(kWhite);
    s.set_font_size(10);
    s.set_text_pos(50, 20);
    s.print("合計 00H");

    EXPECT_TRUE(any_pixel(s, 50, 20, 200, 40, kWhite));
    EXPECT_FALSE(any_pixel(s, 0, 0, 200, 20, kWhite)) << "text above its top-left";
    EXPECT_FALSE(any_pixel(s, 0, 0, 50, 100, kWhite)) << "text left of its top-left";
    EXPECT_EQ(color_at(s, 50, 20), kTeal) << "background painted behind the text";

    EXPECT_EQ(s.text_x(), 0);
    const double line = s.text_y() - 20;
    QFont font(japanese_font_family());
    font.setPointSizeF(10);
    EXPECT_NEAR(line, QFontMetricsF(font, &s.image()).height() / 2, 1e-9);

    // A second print starts on the next line at the left edge.
    s.print("x");
    EXPECT_NEAR(s.text_y() - 20, 2 * line, 1e-9);
    EXPECT_TRUE(any_pixel(s, 0, 20 + line, 10, 20 + 2 * line, kWhite));

    EXPECT_EQ(s.printed(), (std::deque<std::string>{"合計 00H", "x"}));
    s.clear();
    EXPECT_TRUE(s.printed().empty());
}

// The box face: the text boxes' family, smoothed; each digit, and each blank padding a
// number in front, in one cell, so right-aligned counts end alike at 1 and 2 device pixels a
// pixel; other blanks keep their own width. The ink of each text is kept with it.
TEST(ImageSurface, BoxFacePrintsFiguresInCellsOfOneWidth) {
    for (const double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        ImageSurface s(300, 60, kWhite);
        s.set_device_pixel_ratio(ratio);
        s.set_font_size(8);
        s.use_box_face();
        EXPECT_EQ(s.font().family(), japanese_ui_font_family());
        EXPECT_FALSE(s.font().styleStrategy() & QFont::NoAntialias);
        EXPECT_DOUBLE_EQ(s.font_size(), 8);
        const double cells = s.text_width("000000");
        for (const char* count : {"111111", "    12", "   300", "  3000", " 30000"})
            EXPECT_DOUBLE_EQ(s.text_width(count), cells) << count;
        EXPECT_LT(s.text_width(" N"), s.text_width("0N")) << "a blank before a letter";
        EXPECT_LT(s.text_width("= 0"), s.text_width("=00")) << "a blank inside a text";

        // Counts printed right-aligned at one x have their last digit's ink in one place.
        double right = -1;
        for (const char* count : {"     0", "   300", "  3000", "900000"}) {
            s.set_text_pos(10, 10);
            s.print(count);
            const QRectF ink = s.printed_ink().back();
            ASSERT_FALSE(ink.isEmpty()) << count;
            EXPECT_LE(ink.right(), 10 + cells) << count;
            if (right >= 0) {
                EXPECT_DOUBLE_EQ(ink.right(), right) << count;
            }
            right = ink.right();
        }
        s.print("      ");
        EXPECT_TRUE(s.printed_ink().back().isEmpty()) << "blanks leave no ink";
        EXPECT_EQ(s.printed_ink().size(), s.printed().size());
    }
}

// The surface writes its pixels directly; a copy taken of its image (as a picture
// export does) keeps what it showed when taken.
TEST(ImageSurface, ACopyOfTheImageKeepsItsPixels) {
    ImageSurface s(20, 10, kBlack);
    s.set_scale(0, 0, 20, 10);  // a unit a pixel
    s.fill_box(0, 0, 1, 1, kWhite);
    const QImage copy = s.image();
    s.fill_box(0, 0, 5, 5, Rgb{255, 0, 0});
    s.fill_spans(s.device_columns(6, 7), s.device_rows(6, 7), 0xff0000ffu);
    EXPECT_EQ(copy.pixel(3, 3) & 0xffffff, 0u);
    EXPECT_EQ(copy.pixel(6, 6) & 0xffffff, 0u);
    EXPECT_EQ(copy.pixel(0, 0) & 0xffffff, 0xffffffu);
    EXPECT_EQ(s.image().pixel(3, 3) & 0xffffff, 0xff0000u);
    EXPECT_EQ(s.image().pixel(7, 7) & 0xffffff, 0x0000ffu);
    s.resize(40, 30);  // new pixels: painting goes on in them
    s.fill_spans(s.device_columns(39, 39), s.device_rows(29, 29), 0xffffffffu);
    EXPECT_EQ(s.image().pixel(39, 29) & 0xffffff, 0xffffffu);
    EXPECT_EQ(s.image().pixel(7, 7) & 0xffffff, 0x0000ffu);
}

// A grid cell painted through its pixel spans covers exactly the device pixels fill_box
// covers for the same box, at every pixel ratio and where the box is clipped.
TEST(ImageSurface, PixelSpansFillWhatFillBoxFills) {
    for (const double ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
        for (const auto& [x1, y1, x2, y2] :
             std::vector<std::array<double, 4>>{{0, 0, 0, 0},
                                                {3, 4, 9, 5},
                                                {10.4, 2.2, 12.6, 2.9},
                                                {-5, -3, 2, 1},
                                                {35, 25, 60, 40},
                                                {-10, 5, 50, 6},
                                                {39.5, 29.5, 39.9, 29.9}}) {
            SCOPED_TRACE(testing::Message()
                         << ratio << ": " << x1 << "," << y1 << " " << x2 << "," << y2);
            ImageSurface boxed(40, 30, kBlack), spanned(40, 30, kBlack);
            for (ImageSurface* s : {&boxed, &spanned}) {
                s->set_device_pixel_ratio(ratio);
                s->set_scale(0, 0, 40 * 0.8, 30 * 0.8);  // units of 1.25 pixels
            }
            boxed.fill_box(x1 * 0.8, y1 * 0.8, x2 * 0.8, y2 * 0.8, Rgb{0, 255, 0});
            const ImageSurface& s = spanned;
            spanned.fill_spans(s.device_columns(s.to_px_x(x1 * 0.8), s.to_px_x(x2 * 0.8)),
                               s.device_rows(s.to_px_y(y1 * 0.8), s.to_px_y(y2 * 0.8)),
                               0xff00ff00u);
            EXPECT_EQ(spanned.image(), boxed.image());
        }
    }
}

// A widget is told of drawing once until it has shown it: a load draws hundreds of
// thousands of cells between two repaints.
TEST(ImageSurface, TellsOfChangesOnceUntilShown) {
    ImageSurface s(20, 10, kBlack);
    s.set_scale(0, 0, 20, 10);
    int told = 0;
    s.set_on_change([&] { ++told; });
    s.fill_box(0, 0, 1, 1, kWhite);
    s.fill_spans(s.device_columns(2, 3), s.device_rows(2, 3), 0xffffffffu);
    s.line(0, 5, 10, 5, kWhite);
    s.print("x");
    EXPECT_EQ(told, 1);
    s.mark_shown();
    EXPECT_EQ(told, 1) << "showing is no change";
    s.fill_spans(s.device_columns(4, 4), s.device_rows(4, 4), 0xffffffffu);
    s.clear();
    EXPECT_EQ(told, 2);
    s.set_on_change([&] { told += 10; });
    s.fill_box(0, 0, 1, 1, kWhite);
    EXPECT_EQ(told, 12) << "a new listener is told at once";
}

// Rulers printed again for every header record of a map must not pile up.
TEST(ImageSurface, KeepsOnlyTheLastPrintedTexts) {
    ImageSurface s(50, 50, kBlack);
    const std::size_t printed = ImageSurface::kKeptTexts * 3 + 5;
    for (std::size_t i = 0; i < printed; ++i) s.print(std::to_string(i));
    ASSERT_EQ(s.printed().size(), ImageSurface::kKeptTexts);
    EXPECT_EQ(s.printed().front(), std::to_string(printed - ImageSurface::kKeptTexts));
    EXPECT_EQ(s.printed().back(), std::to_string(printed - 1));
}

TEST(ImageSurface, FontSizeInPointsFollowsTheSurfaceDpi) {
    // At 96 DPI (15 twips per pixel) 10 points is about 13 pixels; at 192 DPI twice that.
    ImageSurface normal(100, 100, kBlack, 15.0), dense(100, 100, kBlack, 7.5);
    for (ImageSurface* s : {&normal, &dense}) {
        s->set_scale(0, 0, 100, 100);
        s->set_font_size(10);
        s->print("A");
    }
    EXPECT_GT(normal.text_y(), 10);
    EXPECT_LT(normal.text_y(), 20);
    EXPECT_NEAR(dense.text_y(), 2 * normal.text_y(), 2.0);
}

TEST(ImageSurface, ResizeKeepsThePictureAndTheScale) {
    ImageSurface s(100, 100, kBlack);
    s.set_scale(0, 0, 10, 10);
    s.fill_box(1, 1, 2, 2, kRed);
    s.resize(200, 200);
    EXPECT_EQ(px(s, 15, 15), kRedPx);      // old pixels kept
    EXPECT_EQ(s.to_px_x(10), 200);         // scale spans the new size
    EXPECT_EQ(px(s, 150, 150), kBlackPx);  // new area has the background
    s.fill_box(5, 5, 5, 5, kGreen);
    EXPECT_EQ(px(s, 100, 100), kGreenPx);
}

TEST(ImageSurface, PersistentFlagIsKeptAndTheImageIsAlwaysKept) {
    ImageSurface s(10, 10, kBlack);
    EXPECT_FALSE(s.persistent());
    s.set_scale(0, 0, 10, 10);
    s.fill_box(0, 0, 10, 10, kRed);
    EXPECT_EQ(px(s, 5, 5), kRedPx);
    s.set_persistent(true);
    EXPECT_TRUE(s.persistent());
    EXPECT_EQ(px(s, 5, 5), kRedPx);
}

}  // namespace
}  // namespace mirelt

namespace mirelt {
namespace {

// At a device pixel ratio of 2 the image holds twice the pixels each way; every drawing
// but text covers the device pixels of the pixels it covers at 1, so the picture at
// its logical size is the same; text is drawn at the finer resolution.
TEST(DevicePixelRatio, DrawsTheSamePictureOnTwiceThePixels) {
    const struct {
        const char* what;
        std::function<void(ImageSurface&)> draw;
    } cases[] = {
        {"boxes and a zero-width box",
         [](ImageSurface& s) {
             s.fill_box(10, 10, 20, 20, kRed);
             s.fill_box(30, 0, 30, 100, kGreen);
         }},
        {"sloped and straight lines",
         [](ImageSurface& s) {
             s.line(0, 0, 100, 37, kGreen);
             s.line(5, 90, 95, 90, kRed);
             s.line(-50, -10, 150, 120, kRed);
         }},
        {"clear after drawing",
         [](ImageSurface& s) {
             s.fill_box(0, 0, 50, 50, kRed);
             s.clear();
             s.fill_box(60, 60, 70, 75, kGreen);
         }},
        {"resized with a scale",
         [](ImageSurface& s) {
             s.fill_box(0, 0, 40, 40, kRed);
             s.resize(90, 60);
             s.fill_box(50, 50, 100, 100, kGreen);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageSurface one(75, 50, kBlack);
        ImageSurface two(75, 50, kBlack);
        two.set_device_pixel_ratio(2);
        for (ImageSurface* s : {&one, &two}) {
            s->set_scale(0, 0, 100, 100);
            c.draw(*s);
        }
        EXPECT_EQ(two.width_px(), one.width_px());
        EXPECT_EQ(two.height_px(), one.height_px());
        EXPECT_EQ(two.image().size(), one.image().size() * 2);
        EXPECT_EQ(two.image().devicePixelRatio(), 2.0);
        EXPECT_EQ(two.logical_image().size(), one.image().size());
        EXPECT_EQ(two.logical_image().convertToFormat(QImage::Format_RGB32),
                  one.image().convertToFormat(QImage::Format_RGB32));
    }
}

// "00H" at 2 is not the 1x glyphs blown up: some 2x2 block of its pixels is mixed.
TEST(DevicePixelRatio, TextIsRenderedAtTheDeviceResolution) {
    ImageSurface s(60, 20, kTeal);
    s.set_device_pixel_ratio(2);
    s.set_fore_color(kWhite);
    s.print("00H");
    const QImage& image = s.image();
    int mixed = 0, white = 0;
    for (int y = 0; y + 1 < image.height(); y += 2) {
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb a = image.pixel(x, y), b = image.pixel(x + 1, y);
            const QRgb c = image.pixel(x, y + 1), d = image.pixel(x + 1, y + 1);
            white += (a & 0xffffff) == 0xffffff;
            mixed += !(a == b && b == c && c == d);
        }
    }
    EXPECT_GT(white, 0) << "the text was drawn";
    EXPECT_GT(mixed, 0) << "finer than the logical pixels";
    // Where it lands in logical units does not change with the ratio.
    ImageSurface one(60, 20, kTeal);
    one.set_fore_color(kWhite);
    one.print("00H");
    EXPECT_DOUBLE_EQ(s.text_y(), one.text_y());
}

// A surface already drawn on keeps its picture when it moves to a screen of scale 2.
TEST(DevicePixelRatio, ChangingTheRatioKeepsWhatIsDrawn) {
    ImageSurface s(40, 30, kBlack);
    s.set_scale(0, 0, 40, 30);
    s.fill_box(5, 5, 9, 9, kRed);
    const QImage before = s.image().copy();
    s.set_device_pixel_ratio(2);
    EXPECT_EQ(s.image().size(), QSize(80, 60));
    EXPECT_EQ(s.logical_image().convertToFormat(QImage::Format_RGB32),
              before.convertToFormat(QImage::Format_RGB32));
}

}  // namespace
}  // namespace mirelt
