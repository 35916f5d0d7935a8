#include "display/offscreen_controls.h"

#include <gtest/gtest.h>

namespace mirelt {
namespace {

TEST(OffscreenControls, SurfacesHaveTheMainWindowSizesAndLooksOnA1024By768Screen) {
    OffscreenControls c;
    EXPECT_EQ(c.screen_height_twips(), 768 * 15);
    // Picture1: (15360 − 2592 − 400) by (11520 − 2680 − 372) twips at 15 per pixel.
    EXPECT_EQ(c.image(1).width_px(), 825);
    EXPECT_EQ(c.image(1).height_px(), 565);
    EXPECT_EQ(c.image(1).background(), kBlack);
    EXPECT_FALSE(c.image(1).persistent());
    // Picture2 4200 by 2070 twips less its one-pixel border on each side.
    EXPECT_EQ(c.image(2).width_px(), 280 - 2);
    EXPECT_EQ(c.image(2).height_px(), 138 - 2);
    EXPECT_EQ(c.image(2).background(), kWhite);
    EXPECT_TRUE(c.image(2).persistent());
    for (int n : {3, 5, 6, 7}) {
        EXPECT_EQ(c.image(n).background(), kTeal) << n;
        EXPECT_TRUE(c.image(n).persistent()) << n;
    }
    // The histogram's label surfaces print white; the others keep the default black.
    for (int n : {1, 2, 3, 4, 5}) EXPECT_EQ(c.image(n).fore_color(), kBlack) << n;
    for (int n : {6, 7}) EXPECT_EQ(c.image(n).fore_color(), kWhite) << n;
    // Picture4 and Picture6 follow Frame5's width: 15360 − 9068 − 700 twips.
    EXPECT_EQ(c.image(4).width_px(), (15360 - 9068 - 700 + 7) / 15 - 2);
    EXPECT_EQ(c.image(6).width_px(), (15360 - 9068 - 700 + 7) / 15);
    EXPECT_EQ(c.image(5).height_px(), (11520 - 2680 - 324 + 7) / 15);
}

TEST(OffscreenControls, TextsStartAtTheirDesignTexts) {
    OffscreenControls c;
    EXPECT_EQ(c.text(10), "");
    EXPECT_EQ(c.text(1), "");
    EXPECT_EQ(c.text(9), "クラスタ数一覧表\n");
    EXPECT_EQ(c.frame5_caption(), "Drive Infomation-3");
    EXPECT_FALSE(c.text15_visible());
    c.set_text(14, "ファイル長総計(ﾊﾞｲﾄ) = ");
    EXPECT_EQ(c.text(14), "ファイル長総計(ﾊﾞｲﾄ) = ");
    EXPECT_THROW(c.set_text(kTextBoxCount + 1, "x"), std::out_of_range);
    EXPECT_THROW(c.text(0), std::out_of_range);
    EXPECT_THROW(c.picture(0), std::out_of_range);
}

TEST(OffscreenControls, SmallScreenGivesTheNarrowLayout) {
    OffscreenControls c(640, 480);
    EXPECT_EQ(c.screen_height_twips(), 7200);
    // Picture4: Frame5 width (9600 − 8100 + 1350) less 600 twips, less the border.
    EXPECT_EQ(c.image(4).width_px(), 2250 / 15 - 2);
}

}  // namespace
}  // namespace mirelt
