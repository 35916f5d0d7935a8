// The about box: texts, look, size, focus and its centring on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "shell/about_box.h"

namespace mirelt {
namespace {

// Checks the about box both as built and as shown, through the accessors it gives for its labels,
// picture and button, and then samples the program icon's pixels. Design lengths are in twips and
// are divided by the box's own twips per pixel before they are compared with widget geometry, so
// the expectations follow the screen's resolution. centred_twips is first pinned down alone with
// fixed numbers; the later tests rely on it to work out where the box must stand.
TEST(AboutBox, CentringFormulaTruncatesInTwips) {
    struct Case {
        QSize screen, box;
        QPoint at;
    };
    // Half the difference on each axis: (15360 - 5040) / 2 = 5160 and (11520 - 3108) / 2 = 4206.
    // The third case leaves 1 on both axes, which must become 0. The last gives (4000 - 5040) / 2
    // = -520: a negative place is kept, not clamped to the screen's edge.
    const Case cases[] = {
        {{15360, 11520}, {5040, 3108}, {5160, 4206}},  // 1024 x 768 pixels
        {{9600, 7200}, {5040, 3108}, {2280, 2046}},    // 640 x 480
        {{5041, 3109}, {5040, 3108}, {0, 0}},          // odd remainders truncate
        {{4000, 3000}, {5040, 3108}, {-520, -54}},     // a screen smaller than the box
    };
    for (const Case& c : cases) EXPECT_EQ(centred_twips(c.screen, c.box), c.at);
}

TEST(AboutBox, TextsLookAndLayout) {
    AboutBox box;
    EXPECT_EQ(box.windowTitle(), "Version 情報");
    EXPECT_FALSE(box.isModal());
    EXPECT_EQ(box.palette().color(QPalette::Window), QColor(0, 128, 128));

    const QLabel* title = box.title_label();
    EXPECT_EQ(title->text(), "ＭＩＲＥＬＴ９５．ＥＸＥ");
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(255, 255, 0));
    EXPECT_TRUE(title->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(title->font().bold());
    EXPECT_TRUE(title->font().underline());
    EXPECT_EQ(title->font().pointSizeF(), 18);
    EXPECT_EQ(title->font().styleHint(), QFont::Serif);
    // The serif face is really there (fonts-ipafont-mincho), not a Gothic stand-in.
    EXPECT_EQ(QFontInfo(title->font()).family(), "IPAMincho");

    const QString version = box.version_label()->text();
    EXPECT_TRUE(version.contains("1.3")) << version.toStdString();
    EXPECT_TRUE(version.contains("1998.2")) << version.toStdString();
    for (const QLabel* credit : {box.version_label(), box.credit_label()}) {
        EXPECT_TRUE(credit->text().contains("Mirelt95 project")) << credit->text().toStdString();
        EXPECT_EQ(credit->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    }
    EXPECT_FALSE(box.image1()->pixmap().isNull());
    EXPECT_EQ(box.command1()->text(), "OK");

    // Design placements in twips, at the screen's twips per pixel.
    const double tpp = box.twips_per_pixel();
    // Rounds to the nearest pixel, where centred_twips truncates: at 15 twips a pixel the height
    // 3108 is 207.2 and becomes 207.
    auto px = [tpp](int twips) { return qRound(twips / tpp); };
    EXPECT_EQ(box.size(), QSize(px(5040), px(3108)));
    EXPECT_EQ(box.minimumSize(), box.maximumSize()) << "fixed size";
    EXPECT_EQ(title->pos(), QPoint(px(180), px(360)));
    EXPECT_EQ(box.version_label()->pos(), QPoint(px(648), px(1152)));
    EXPECT_EQ(box.credit_label()->pos(), QPoint(px(600), px(1776)));
    EXPECT_EQ(box.image1()->pos(), QPoint(px(1056), px(2352)));
    EXPECT_EQ(box.command1()->geometry(), QRect(px(2088), px(2280), px(684), px(540)));
    EXPECT_FALSE(box.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(box.windowFlags() & Qt::WindowMinimizeButtonHint);
}

TEST(AboutBox, OkIsTheOnlyFocusableControlAndHidesTheBox) {
    AboutBox box;
    // findChildren goes down the whole tree but leaves out the box itself, so a focusable widget
    // added at any depth fails here.
    for (QWidget* w : box.findChildren<QWidget*>()) {
        if (w == box.command1()) continue;
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->objectName().toStdString();
    }
    EXPECT_NE(box.command1()->focusPolicy(), Qt::NoFocus);
    box.show();
    EXPECT_TRUE(box.isVisible());
    box.command1()->click();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), 0) << "hidden, not accepted or rejected";
}

// The box is not shown here, so its place must already be set when the constructor returns.
TEST(AboutBox, CentredOnTheScreenWhenItLoads) {
    AboutBox box;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const double tpp = box.twips_per_pixel();
    const QRect area = screen->geometry();
    // Pixels go up to twips, are centred there and come back: at 15 twips a pixel a 1024 x 768
    // screen gives (5160, 4206), which is pixel (344, 280). The screen's own top left is added
    // afterwards, since a primary screen need not start at (0, 0).
    const QPoint twips = centred_twips(
        QSize(qRound(area.width() * tpp), qRound(area.height() * tpp)), kAboutBoxTwips);
    EXPECT_EQ(box.pos(), area.topLeft() + QPoint(qRound(twips.x() / tpp), qRound(twips.y() / tpp)));
}

// Shown, the frame is part of the design size; the controls stay whole inside the rest,
// and the box is centred by its outer size.
TEST(AboutBox, TheDesignSizeIsItsOuterSize) {
    AboutBox box;
    box.show();
    // Lets Qt handle the events queued by show() before the frame is measured.
    QCoreApplication::processEvents();
    const double tpp = box.twips_per_pixel();
    auto px = [tpp](int twips) { return qRound(twips / tpp); };
    // Without a frame both rectangles are equal, and the checks below could not tell the outer
    // size from the inner one.
    ASSERT_NE(box.frameGeometry(), box.geometry()) << "the offscreen platform frames windows too";
    EXPECT_EQ(box.frameGeometry().size(), QSize(px(5040), px(3108)));
    // Direct children only: geometry() is in the parent's coordinates, so a nested widget's could
    // not be compared with the box's rect().
    for (QWidget* w : box.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_TRUE(box.rect().contains(w->geometry())) << w->objectName().toStdString();
    const QRect area = QGuiApplication::primaryScreen()->geometry();
    const QPoint twips = centred_twips(
        QSize(qRound(area.width() * tpp), qRound(area.height() * tpp)), kAboutBoxTwips);
    EXPECT_EQ(box.frameGeometry().topLeft(),
              area.topLeft() + QPoint(qRound(twips.x() / tpp), qRound(twips.y() / tpp)));
}

TEST(ProgramIcon, PaintsACellMapInPathColours) {
    const QImage icon = paint_program_icon(32).toImage();
    EXPECT_EQ(icon.size(), QSize(32, 32));
    // Corner cells: path 0 top-left (red), path 6 bottom-left (teal); a free cell is black.
    EXPECT_EQ(icon.pixelColor(5, 5), QColor(255, 0, 0));
    EXPECT_EQ(icon.pixelColor(5, 26), QColor(0, 128, 128));
    EXPECT_EQ(icon.pixelColor(26, 26), QColor(0, 0, 0));
    // A QIcon that holds no pixmap lists no sizes.
    EXPECT_FALSE(program_icon().availableSizes().isEmpty());
}

}  // namespace
}  // namespace mirelt
