// The main window on screens of every width class and on small work areas: the longest
// text of each result box fits the box, the layout stays inside the room the window
// has or scrolls, result boxes take no typing and let Tab go on, frames show outlines.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTextEdit>
#include <map>

#include "display/controls.h"
#include "display/etched_frame.h"
#include "shell/box_fit.h"
#include "shell/main_window.h"
#include "tests/shell/form_environment.h"
#include "tests/shell/work_areas.h"
#include "tests/support/temp_dir.h"

namespace mirelt {
namespace {

Drive drive(char letter, std::string label) {
    Drive d;
    d.letter = letter;
    d.file = "/dev/null";
    d.label = std::move(label);
    return d;
}

FormEnvironment environment(QSize work_area) {
    return test::form_environment(
        {drive('A', "demo-floppy.img"), drive('D', "DEMO16"), drive('E', "VERYLONGNAME")},
        work_area);
}

// The room a line edit paints its text in: the style's contents rectangle less the
// two pixels the box keeps free each side.
int painted_room(const QLineEdit* box) {
    QStyleOptionFrame option;
    option.initFrom(box);
    option.rect = box->rect();
    option.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, box);
    return box->style()->subElementRect(QStyle::SE_LineEditContents, &option, box).width() - 4;
}

// Whether the box shows `text` whole at its font: one line, inside the room it paints in.
bool shows_whole(QWidget* box, const QString& text) {
    const int width = QFontMetrics(box->font()).horizontalAdvance(text);
    if (auto* line = qobject_cast<QLineEdit*>(box)) return width <= painted_room(line);
    auto* multi = qobject_cast<QTextEdit*>(box);
    return multi && width <= multi->viewport()->width() && multi->document()->lineCount() == 1;
}

// The point size of each frame's result boxes; a frame whose boxes differ fails.
std::map<int, double> frame_sizes(const MainWindow& w) {
    std::map<int, double> sizes;
    for (const TextBoxRow& row : kTextBoxes) {
        if (!row.widest) continue;
        const double points =
            w.widgets().text[static_cast<std::size_t>(row.number)].widget()->font().pointSizeF();
        const auto [at, first] = sizes.emplace(row.frame, points);
        EXPECT_EQ(at->second, points)
            << text_box_name(row.number) << " beside the others of Frame" << row.frame;
    }
    return sizes;
}

using test::kWorkAreas;
using test::WorkArea;

class WorkAreaTest : public testing::TestWithParam<WorkArea> {};

TEST_P(WorkAreaTest, LongestTextsFitAndTheLayoutStaysInsideTheWindow) {
    const WorkArea area = GetParam();
    MainWindow w(environment(area.size));
    test::show_maximised_on(w, area.size);

    // Each frame's result boxes share one size, readable, and at it every box shows its
    // longest text whole.
    const std::map<int, double> sizes = frame_sizes(w);
    for (const auto& [frame, points] : sizes) {
        EXPECT_GE(points, 7.0) << "Frame" << frame;
        EXPECT_LE(points, 9.0) << "Frame" << frame;
    }
    EXPECT_EQ(sizes.size(), 2u) << "Frame2 and Frame3";
    for (const LongestText& t : longest_box_texts()) {
        const std::string name = text_box_name(t.box);
        w.controls().set_text(t.box, t.text.toStdString());
        QWidget* box = w.findChild<QWidget*>(QString::fromStdString(name));
        ASSERT_NE(box, nullptr) << name;
        EXPECT_TRUE(shows_whole(box, t.text)) << name << ": " << t.text.toStdString();
    }
    EXPECT_EQ(frame_sizes(w), sizes) << "the longest texts keep their frames' sizes";

    // The drive list shows its longest entry whole and its popup is as wide.
    auto* drives = w.findChild<QComboBox*>("Drive2");
    QStyleOptionComboBox option;
    option.initFrom(drives);
    option.rect = drives->rect();
    const QRect field = drives->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                        QStyle::SC_ComboBoxEditField, drives);
    const int longest = QFontMetrics(drives->font()).horizontalAdvance("a: [demo-floppy.img]");
    EXPECT_LE(longest, field.width());
    EXPECT_GE(drives->view()->minimumWidth(), longest);

    // Every control of the client lies inside what the scroll area shows, or the
    // scroll bars reach it.
    QScrollArea* scroll = w.scroll_area();
    QWidget* client = scroll->widget();
    QRect used;
    for (QWidget* child : client->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisibleTo(client)) used |= child->geometry();
    const QSize view = scroll->viewport()->size();
    EXPECT_LE(used.right() + 1, view.width() + scroll->horizontalScrollBar()->maximum())
        << area.what;
    EXPECT_LE(used.bottom() + 1, view.height() + scroll->verticalScrollBar()->maximum())
        << area.what;
    // Maximised, nothing needs scrolling: the layout was made for this room.
    EXPECT_LE(used.bottom() + 1, view.height()) << area.what;
    EXPECT_LE(used.right() + 1, view.width()) << area.what;
}

// A clicked owner's path too long for "File/Path Name" shows both its ends with "…"
// between, within the box at its font; the tooltip and what the box holds are whole.
TEST_P(WorkAreaTest, ALongPathShowsBothEndsAndTheWholeInTheTooltip) {
    MainWindow w(environment(GetParam().size));
    test::show_maximised_on(w, GetParam().size);
    auto* box = w.findChild<QLineEdit*>("Text10");
    ASSERT_NE(box, nullptr);
    const QString head = QString::fromUtf8("3:¥文書¥2026年¥");
    const QString tail = QString::fromUtf8("¥第四半期の売上と費用についての報告書.docx");
    QString middle;
    for (int i = 0; i < 12; ++i) middle += QString::fromUtf8("営業部の会議資料¥");
    const struct {
        const char* what;
        QString path;
        bool cut;
    } cases[] = {
        {"long", head + middle + tail, true},
        {"short", QString::fromUtf8("1:¥文書¥a.txt"), false},
        {"empty", QString(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        w.stats_panel().show_entry_text(c.path.toStdString());
        QCoreApplication::processEvents();
        const QString shown = box->text();
        EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(shown), painted_room(box))
            << shown.toStdString();
        EXPECT_EQ(box->toolTip(), c.path);
        EXPECT_EQ(w.controls().text(10), c.path.toStdString());
        if (!c.cut) {
            EXPECT_EQ(shown, c.path);
            continue;
        }
        ASSERT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        const QStringList ends = shown.split(QChar(0x2026));
        ASSERT_EQ(ends.size(), 2);
        EXPECT_GE(ends[0].size(), 4) << "the start shows";
        EXPECT_GE(ends[1].size(), 4) << "the end shows";
        EXPECT_TRUE(c.path.startsWith(ends[0]));
        EXPECT_TRUE(c.path.endsWith(ends[1]));
        // With the focus the box holds the whole path, so a copy takes it whole; without,
        // it is cut again.
        w.activateWindow();
        box->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(box->hasFocus());
        EXPECT_EQ(box->text(), c.path);
        box->selectAll();
        EXPECT_EQ(box->selectedText(), c.path);
        box->clearFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(box->text(), shown);
        // A narrower box is fitted anew.
        const QSize size = box->size();
        box->resize(size.width() / 2, size.height());
        const QString narrower = box->text();
        EXPECT_LT(narrower.size(), shown.size());
        EXPECT_LE(QFontMetrics(box->font()).horizontalAdvance(narrower), painted_room(box));
        EXPECT_TRUE(c.path.endsWith(narrower.split(QChar(0x2026)).value(1)));
        box->resize(size);
        EXPECT_EQ(box->text(), shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, WorkAreaTest, testing::ValuesIn(kWorkAreas));

// Maximised for real, the window lays itself out again for the room its menu bar
// leaves, before anything is loaded: nothing is cut and nothing needs scrolling.
TEST(WorkArea, MaximisedTheLayoutTakesTheRoomTheWindowGot) {
    const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();
    MainWindow w(environment(area));
    w.set_close_handler([] {});
    const int frame3_top_before = w.findChild<QWidget*>("Frame3")->y();
    w.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.windowState() & Qt::WindowMaximized; }));
    QCoreApplication::processEvents();
    QScrollArea* scroll = w.scroll_area();
    const QRect used = scroll->widget()->childrenRect();
    EXPECT_LE(used.bottom() + 1, scroll->viewport()->height());
    EXPECT_LE(used.right() + 1, scroll->viewport()->width());
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    // Laid out for this room, the bottom row ends a margin of 90 twips above its end,
    // wherever the screen's own size would have put it.
    EXPECT_NE(w.findChild<QWidget*>("Frame3")->y(), frame3_top_before);
    EXPECT_LE(scroll->viewport()->height() - (used.bottom() + 1), twips_to_pixels(90, 15) + 1);
}

// The window shown at 1024x768, its messages recorded instead of shown.
void show_recording_messages(MainWindow& w, std::vector<std::string>& messages) {
    w.set_close_handler([] {});
    w.set_message_sink([&](const std::string& text) { messages.push_back(text); });
    w.resize(1024, 768);
    w.show();
    QCoreApplication::processEvents();
}

// The frames keep their sizes from before a load through it and the next, whatever the
// figures; a figure longer than any drive gives shrinks its whole frame, and only until
// the next clear.
TEST(ResultBoxes, FramesKeepTheirSizeThroughLoads) {
    MainWindow w(environment({1024, 768}));
    std::vector<std::string> messages;
    show_recording_messages(w, messages);
    const std::map<int, double> before = frame_sizes(w);

    const test::TempDir dir;
    // 16 MB with 2 KiB clusters, then 4 million clusters of 32 KiB: 128 GiB.
    const std::string small = dir.write(
        "small.mxt", "0/D:\\\r\n512\r\n2048\r\n7459\r\n8167\r\n1:\\A.TXT\r\n100\r\n2\r\n");
    const std::string large = dir.write(
        "large.mxt", "0/E:\\\r\n512\r\n32768\r\n5\r\n4194304\r\n1:\\A.TXT\r\n100\r\n2\r\n");
    for (const std::string& map : {small, large, small}) {
        w.disp_map(map);
        ASSERT_TRUE(messages.empty()) << messages.front();
        EXPECT_NE(w.controls().text(8), text_box(8).label) << map;
        EXPECT_EQ(frame_sizes(w), before) << map;
    }

    const std::string huge = "ドライブ全容量(ﾊﾞｲﾄ) = 4,611,686,014,132,420,609,000";
    w.controls().set_text(8, huge);
    const std::map<int, double> shrunk = frame_sizes(w);
    EXPECT_LT(shrunk.at(3), before.at(3));
    EXPECT_EQ(shrunk.at(2), before.at(2)) << "the other frame keeps its size";
    EXPECT_TRUE(shows_whole(w.findChild<QWidget*>("Text8"), QString::fromStdString(huge)));
    w.clear_figures();
    EXPECT_EQ(frame_sizes(w), before);
}

// Text12 stands at its design place for a small drive's count; a wider count grows it
// to the left, its right edge kept and no further than Frame2's free room, and leaves
// Frame2's size alone; a clear puts it back.
TEST(ResultBoxes, Text12GrowsLeftForAWideCountOnly) {
    MainWindow w(environment({1024, 768}));
    std::vector<std::string> messages;
    show_recording_messages(w, messages);
    const std::map<int, double> before = frame_sizes(w);
    auto* text12 = w.findChild<QTextEdit*>("Text12");
    ASSERT_NE(text12, nullptr);
    const auto px = [](int twips) { return twips_to_pixels(twips, 15); };
    const QRect design(px(1440), px(2184), px(804), px(300));
    ASSERT_EQ(text12->geometry(), design);

    struct Case {
        const char* what;
        const char* counts;  // free and total clusters
        const char* shown;
        bool grows;
    };
    const Case cases[] = {
        {"a FAT12 floppy", "100\r\n2000", "(1,900)", false},
        {"the largest FAT32 drive", "0\r\n268435445", "(268,435,445)", true},
        {"a hand-made map's largest count", "0\r\n2147483647", "(2,147,483,647)", true},
    };
    const test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string map =
            dir.write("map.mxt", std::string("0/D:\\\r\n512\r\n512\r\n") + c.counts +
                                     "\r\n1:\\A.TXT\r\n100\r\n2\r\n");
        w.disp_map(map);
        ASSERT_TRUE(messages.empty()) << messages.front();
        ASSERT_EQ(w.controls().text(12), c.shown);
        QCoreApplication::processEvents();
        EXPECT_TRUE(shows_whole(text12, QString::fromUtf8(c.shown)));
        EXPECT_EQ(frame_sizes(w), before) << "Frame2 keeps its size";
        const QRect at = text12->geometry();
        if (!c.grows) {
            EXPECT_EQ(at, design);
            continue;
        }
        EXPECT_LT(at.left(), design.left());
        EXPECT_GE(at.left(), px(984));
        EXPECT_EQ(at.right(), design.right());
        EXPECT_EQ(at.top(), design.top());
        EXPECT_EQ(at.height(), design.height());
        // Just enough: a pixel less and the text would not fit.
        EXPECT_LT(text12->contentsRect().width() - 1,
                  QFontMetrics(text12->font()).horizontalAdvance(QString::fromUtf8(c.shown)));

        w.clear_figures();
        EXPECT_EQ(text12->geometry(), design) << "after a clear";
        EXPECT_EQ(frame_sizes(w), before);
    }
}

// Made smaller by hand after a load, the window keeps its layout and scrolls to it.
TEST(WorkArea, ASmallerWindowScrollsToItsBottomRightControls) {
    MainWindow w(environment({1024, 768}));
    w.set_close_handler([] {});
    w.resize(1024, 768);
    w.show();
    w.set_busy_pointer(true);  // a load began: the layout stays
    w.set_busy_pointer(false);
    w.resize(700, 450);
    QCoreApplication::processEvents();
    QScrollArea* scroll = w.scroll_area();
    QWidget* frame3 = w.findChild<QWidget*>("Frame3");
    const QPoint corner = frame3->geometry().bottomRight();
    EXPECT_GE(corner.y() + 1, scroll->viewport()->height() + 1) << "cut without scrolling";
    EXPECT_GE(scroll->verticalScrollBar()->maximum(),
              corner.y() + 1 - scroll->viewport()->height());
    EXPECT_GE(scroll->horizontalScrollBar()->maximum(),
              corner.x() + 1 - scroll->viewport()->width());
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QRect shown(frame3->mapTo(scroll->viewport(), QPoint(0, 0)), frame3->size());
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << "scrolled to, it shows whole";
}

// The result boxes show figures: typing changes nothing, and Tab goes on to the next
// control, from the multi-line "(708)" box too.
TEST(ResultBoxes, ReadOnlyAndTabLeavesEach) {
    MainWindow w(environment({1024, 768}));
    w.set_close_handler([] {});
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    for (const TextBoxRow& row : kTextBoxes) {
        if (row.kind == BoxKind::caption) continue;
        const int n = row.number;
        const std::string name = text_box_name(n);
        SCOPED_TRACE(name);
        QWidget* box = w.findChild<QWidget*>(QString::fromStdString(name));
        ASSERT_NE(box, nullptr);
        w.controls().set_text(n, "figure");
        QCoreApplication::processEvents();
        auto* line = qobject_cast<QLineEdit*>(box);
        auto* multi = qobject_cast<QTextEdit*>(box);
        EXPECT_TRUE(line ? line->isReadOnly() : multi && multi->isReadOnly());
        box->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), box);
        QTest::keyClicks(box, "99");
        EXPECT_EQ(w.controls().text(n), "figure");
        QTest::keyClick(box, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), box) << "Tab leaves it";
    }
    // The captions take no focus at all.
    EXPECT_EQ(w.findChild<QWidget*>("Text9")->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(w.findChild<QWidget*>("Text15")->focusPolicy(), Qt::NoFocus);
}

// Tab runs from the drive list down the boxes of each frame in turn, the frames from the
// top of the window down: every box that takes focus, once.
TEST(ResultBoxes, TabOrderRunsDownTheFrames) {
    MainWindow w(environment({1024, 768}));
    const WindowLayout layout = layout_for_screen(1024 * 15, 768 * 15);
    std::vector<std::pair<std::array<int, 3>, std::string>> down;  // (frame top, top, left)
    for (const TextBoxRow& box : kTextBoxes) {
        if (box.tab == 0) continue;
        const std::string name = text_box_name(box.number);
        down.push_back(
            {{layout.at(holder_name(box.frame)).top, box.place.top, box.place.left}, name});
    }
    std::sort(down.begin(), down.end());
    std::vector<std::string> expected;
    for (const auto& d : down) expected.push_back(d.second);

    QWidget* at = w.findChild<QWidget*>("Drive2");
    std::vector<std::string> order;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        at = at->nextInFocusChain();
        while (at->focusPolicy() == Qt::NoFocus || at->objectName().isEmpty())
            at = at->nextInFocusChain();
        order.push_back(at->objectName().toStdString());
    }
    EXPECT_EQ(order, expected);
    EXPECT_EQ(order.front(), "Text10");
}

// The frames' engraved outline: a grey line with a white one inside it, on teal.
TEST(Frames, ShowAnEngravedOutline) {
    MainWindow w(environment({1024, 768}));
    for (const char* name : {"Frame1", "Frame2", "Frame3", "Frame4", "Frame5"}) {
        SCOPED_TRACE(name);
        auto* frame = w.findChild<EtchedFrame*>(name);
        ASSERT_NE(frame, nullptr);
        const QImage shot = frame->grab().toImage();
        const QRect outline = frame->outline_rect();
        const int y = outline.center().y();
        EXPECT_EQ(shot.pixel(outline.left(), y) & 0xffffff, 0x808080u);
        EXPECT_EQ(shot.pixel(outline.left() + 1, y) & 0xffffff, 0xffffffu);
        EXPECT_EQ(shot.pixel(outline.left() + 2, y) & 0xffffff, 0x008080u) << "teal inside";
        const int x = outline.center().x() + outline.width() / 4;
        EXPECT_EQ(shot.pixel(x, outline.bottom() - 1) & 0xffffff, 0x808080u);
        EXPECT_EQ(shot.pixel(x, outline.bottom()) & 0xffffff, 0xffffffu);
    }
}

// The result boxes' border is a text box's sunken one: dark then black lines above and
// left, white then light grey below and right, one pixel each, around the white box.
TEST(ResultBoxes, ShowTheSunkenBorderOfATextBox) {
    MainWindow w(environment({1024, 768}));
    for (const TextBoxRow& row : kTextBoxes) {
        if (row.kind == BoxKind::caption) continue;
        const int n = row.number;
        SCOPED_TRACE(n);
        auto* box = w.findChild<QWidget*>(QString("Text%1").arg(n));
        ASSERT_NE(box, nullptr);
        const QImage shot = box->grab().toImage();
        const QPalette& pal = box->palette();
        const QRgb dark = pal.dark().color().rgb(), shadow = pal.shadow().color().rgb();
        const QRgb light = pal.light().color().rgb(), midlight = pal.midlight().color().rgb();
        ASSERT_NE(dark, light);
        const int right = shot.width() - 1, bottom = shot.height() - 1;
        for (int y = 2; y < bottom - 1; ++y) {
            ASSERT_EQ(shot.pixel(0, y), dark) << y;
            ASSERT_EQ(shot.pixel(1, y), shadow) << y;
            ASSERT_EQ(shot.pixel(right, y), light) << y;
            ASSERT_EQ(shot.pixel(right - 1, y), midlight) << y;
        }
        for (int x = 2; x < right - 1; ++x) {
            ASSERT_EQ(shot.pixel(x, 0), dark) << x;
            ASSERT_EQ(shot.pixel(x, bottom), light) << x;
        }
        EXPECT_EQ(shot.pixel(2, 2) & 0xffffff, 0xffffffu) << "white inside";
    }
}

}  // namespace
}  // namespace mirelt
