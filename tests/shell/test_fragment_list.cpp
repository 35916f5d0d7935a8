// The list of fragmented files of a loaded window: how it is opened, its rows, order,
// sorting and filter, what selecting and activating a row does, a new load, and the
// size it keeps in the settings under a temporary XDG_CONFIG_HOME.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/fragment_list_model.h"
#include "shell/fragment_list_window.h"
#include "shell/main_window.h"
#include "shell/map_pointer.h"
#include "tests/shell/form_environment.h"
#include "tests/support/drives.h"
#include "tests/support/qt_paths.h"

namespace mirelt {
namespace {

// Drives a real MainWindow and its list of fragmented files through actions, keys and mouse
// events, on two small maps written to a temporary folder. The fixture points XDG_CONFIG_HOME at
// that folder before it makes a window. A test then calls load, which enables the list's action,
// and open, which triggers it. Results are read back as joined row texts, as the entry outlined on
// the map and as the text of control 10.
FormEnvironment environment() {
    return test::form_environment({test::drive('D', "")});
}

// whole.txt holds clusters 2, 3, 4 in one run and must stay off the list. back.txt holds 12, 11,
// 10: a step down breaks a run as a gap does, so it counts 3 fragments. two.bin has the runs 30-31
// and 40-41, hence 2 fragments in 4 clusters. The number before each path is what the depth column
// shows.
const char* const kMap =
    "0/D:\\\r\n512\r\n2048\r\n60\r\n100\r\n"
    "1:\\whole.txt\r\n6000\r\n2\r\n3\r\n4\r\n"
    "1:\\back.txt\r\n6000\r\n12\r\n11\r\n10\r\n"
    "2:\\DIR\\\r\n0\r\n20\r\n25\r\n"
    "2:\\DIR\\two.bin\r\n8000\r\n30\r\n31\r\n40\r\n41\r\n"
    "1:\\Report.TXT\r\n4000\r\n50\r\n52\r\n";

// No two of its clusters are neighbours, so its one file gives 4 fragments in 4 clusters and a
// share of 100%.
const char* const kOtherMap =
    "0/D:\\\r\n512\r\n2048\r\n60\r\n100\r\n"
    "1:\\other.dat\r\n6000\r\n70\r\n72\r\n74\r\n76\r\n";

// Holds one window at a time together with the folder, the messages and the saved variable it
// depends on. The window's message sink captures this fixture, so the window must not outlive it.
class FragmentList : public testing::Test {
  protected:
    void SetUp() override {
        // The settings go under a folder of the test's own, never the user's.
        if (const char* was = std::getenv("XDG_CONFIG_HOME")) saved_config = was;
        // Has to come before new_window, so that the window finds the test's folder from the
        // start. The old value was copied into a string first, because setenv may invalidate the
        // pointer getenv returned.
        setenv("XDG_CONFIG_HOME", test::qt_file(dir, "config").toLocal8Bit().constData(), 1);
        new_window();
    }
    void new_window() {
        // On a second call the new window is built before the assignment destroys the old one.
        // References to the old window or its list are dangling from then on.
        window = std::make_unique<MainWindow>(environment());
        window->set_message_sink([this](const std::string& m) { messages.push_back(m); });
        window->show();
    }
    void TearDown() override {
        // The window goes while the variable still names the test's folder, so nothing it does on
        // closing can reach the user's settings.
        window.reset();
        if (saved_config) {
            setenv("XDG_CONFIG_HOME", saved_config->c_str(), 1);
        } else {
            // A variable that was unset is removed again, not left as an empty string.
            unsetenv("XDG_CONFIG_HOME");
        }
    }
    // Writes the text as a file and has the window show it. The ASSERT checks leave this function
    // alone, so the calling test runs on after a failure.
    void load(const char* text, const char* name = "map.mxt") {
        QFile f(test::qt_file(dir, name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        window->disp_map(f.fileName().toStdString());
        // Messages are gathered since the fixture was made and are not cleared, so one from any
        // earlier step fails here as well.
        ASSERT_TRUE(messages.empty()) << messages.front();
    }
    // Works through the action, which ignores trigger() while disabled, so a map must be loaded
    // first.
    FragmentListWindow& open() {
        window->fragment_list_action()->trigger();
        EXPECT_NE(window->fragment_list(), nullptr);
        return *window->fragment_list();
    }
    // The shown rows, one text a row: its cells joined by "|".
    static std::vector<std::string> rows(FragmentListWindow& list) {
        // Goes through the model, so the rows come in the current sort order and with the filter
        // applied, with numbers formatted as displayed ("6,000").
        std::vector<std::string> out;
        const FragmentListModel& m = list.model();
        for (int r = 0; r < m.rowCount(); ++r) {
            std::string row;
            for (int c = 0; c < m.columnCount(); ++c) {
                if (c) row += "|";
                row += m.data(m.index(r, c), Qt::DisplayRole).toString().toStdString();
            }
            out.push_back(row);
        }
        return out;
    }
    // Turns the entry selected on the map into its path through the loaded map's owners, or gives
    // nullopt when nothing is selected.
    std::optional<std::string> outlined() {
        const auto entry = window->map_pointer().selected_entry();
        if (!entry) return std::nullopt;
        return window->state().owners.record(*entry);
    }

    test::TempDir dir;
    std::optional<std::string> saved_config;
    // Filled by the window's message sink; load expects it to be empty.
    std::vector<std::string> messages;
    std::unique_ptr<MainWindow> window;
};

TEST_F(FragmentList, OpensFromTheMapsContextMenuAndCtrlFOnceAMapIsLoaded) {
    QAction* action = window->fragment_list_action();
    EXPECT_FALSE(action->isEnabled());
    // Called directly, since a disabled action would swallow the trigger and prove nothing about
    // the function's own check.
    window->open_fragment_list();
    EXPECT_EQ(window->fragment_list(), nullptr) << "nothing to list before a map";
    load(kMap);
    EXPECT_TRUE(action->isEnabled());
    EXPECT_EQ(action->text(), QString::fromUtf8("断片化ファイル一覧(&F)"));
    // The menu bar stays as it was.
    for (QAction* top : window->menuBar()->actions()) {
        EXPECT_NE(top, action);
        if (top->menu()) {
            EXPECT_FALSE(top->menu()->actions().contains(action));
        }
    }
    // The map's context menu: 拡大鏡, then the list.
    QStringList entries;
    // Queued before the event is sent, because the menu holds up sendEvent in an event loop of its
    // own. The timer fires inside that loop, notes the captions and closes the menu, which lets
    // sendEvent return.
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* a : menu->actions()) entries << a->text();
            menu->close();
        }
    });
    PictureBox& map = window->picture(1);
    QContextMenuEvent menu_event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                 map.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&map, &menu_event);
    ASSERT_EQ(entries.size(), 2) << entries.join(",").toStdString();
    EXPECT_TRUE(entries[0].startsWith(QString::fromUtf8("拡大鏡(&L)")));
    EXPECT_EQ(entries[1], QString::fromUtf8("断片化ファイル一覧(&F)"));
    // Ctrl+F in the main window.
    QApplication::setActiveWindow(window.get());
    // A shortcut fires in the active window, hence the activation just before.
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(window->fragment_list(), nullptr);
    EXPECT_TRUE(window->fragment_list()->isVisible());
    EXPECT_EQ(window->fragment_list()->windowTitle(), QString::fromUtf8("断片化ファイル一覧"));
}

TEST_F(FragmentList, RowsMostFragmentedFirstWithTheirShare) {
    load(kMap);
    FragmentListWindow& list = open();
    // Fragments rank first, then clusters: two.bin and DIR both have 2 fragments, but 4 clusters
    // against 2 put two.bin ahead although DIR comes earlier in the map. Size does not count, or
    // Report.TXT with 4,000 would pass DIR with 0.
    EXPECT_EQ(rows(list), (std::vector<std::string>{
                              "1:\\back.txt|3|3|6,000|1",
                              "2:\\DIR\\two.bin|2|4|8,000|2",
                              "2:\\DIR\\|2|2|0|2",  // ties with the next: map order
                              "1:\\Report.TXT|2|2|4,000|1",
                          }));
    QStringList titles;
    for (int c = 0; c < list.model().columnCount(); ++c)
        titles << list.model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(titles.join("|"), QString::fromUtf8("パス|断片数|クラスタ数|サイズ(ﾊﾞｲﾄ)|深さ"));
    // 11 of the 14 clusters listed belong to fragmented entries.
    EXPECT_EQ(list.summary()->text(),
              QString::fromUtf8("断片化したファイル 4 個、使用クラスタの 78.57%"));
}

TEST_F(FragmentList, SortsByEachColumnKeepingTheRankingAmongEquals) {
    load(kMap);
    FragmentListWindow& list = open();
    const auto paths = [&] {
        std::vector<std::string> out;
        for (const std::string& row : rows(list)) out.push_back(row.substr(0, row.find('|')));
        return out;
    };
    // Equal cells keep the ranking in either direction: by depth descending, two.bin stays ahead
    // of DIR and back.txt ahead of Report.TXT. The path order is case-sensitive, with "R" before
    // "b".
    const struct {
        int column;
        Qt::SortOrder order;
        std::vector<std::string> paths;
    } cases[] = {
        {FragmentListModel::kPath,
         Qt::AscendingOrder,
         {"1:\\Report.TXT", "1:\\back.txt", "2:\\DIR\\", "2:\\DIR\\two.bin"}},
        {FragmentListModel::kClusters,
         Qt::AscendingOrder,
         {"2:\\DIR\\", "1:\\Report.TXT", "1:\\back.txt", "2:\\DIR\\two.bin"}},
        {FragmentListModel::kSize,
         Qt::DescendingOrder,
         {"2:\\DIR\\two.bin", "1:\\back.txt", "1:\\Report.TXT", "2:\\DIR\\"}},
        {FragmentListModel::kDepth,
         Qt::DescendingOrder,
         {"2:\\DIR\\two.bin", "2:\\DIR\\", "1:\\back.txt", "1:\\Report.TXT"}},
        {FragmentListModel::kFragments,
         Qt::DescendingOrder,
         {"1:\\back.txt", "2:\\DIR\\two.bin", "2:\\DIR\\", "1:\\Report.TXT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        list.view()->sortByColumn(c.column, c.order);
        EXPECT_EQ(paths(), c.paths);
    }
    // A click on a column's title sorts by it.
    QHeaderView* header = list.view()->header();
    // A point 5 pixels inside the section's left edge, in the coordinates of the header's
    // viewport, where the click is sent.
    const int x = header->sectionViewportPosition(FragmentListModel::kPath) + 5;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    EXPECT_EQ(header->sortIndicatorSection(), FragmentListModel::kPath);
    EXPECT_EQ(paths().size(), 4u);
}

TEST_F(FragmentList, TheFilterNarrowsByNameAsOneTypes) {
    load(kMap);
    FragmentListWindow& list = open();
    QTest::keyClicks(list.filter_box(), "tx");
    EXPECT_EQ(list.model().rowCount(), 2) << "back.txt and Report.TXT, in either case";
    EXPECT_TRUE(list.summary()->text().endsWith(QString::fromUtf8(" (表示 2 個)")));
    // Adds to the text already there, so the filter is now "txt" and the same two files match.
    QTest::keyClicks(list.filter_box(), "t");
    EXPECT_EQ(list.model().rowCount(), 2);
    // The filter looks at the whole path: DIR itself and two.bin inside it both match, in lower
    // case as well.
    list.filter_box()->setText("dir\\");
    EXPECT_EQ(list.model().rowCount(), 2);
    list.filter_box()->setText("nothing such");
    EXPECT_EQ(list.model().rowCount(), 0);
    list.filter_box()->clear();
    EXPECT_EQ(list.model().rowCount(), 4);
}

TEST_F(FragmentList, SelectingOutlinesTheChainAndEnterOrDoubleClickFillsFilePathName) {
    load(kMap);
    // The picture and the text are taken before anything is selected, to compare with after the
    // first selection.
    const QImage before = window->picture(1).grab().toImage();
    const QString text10 = QString::fromStdString(window->controls().text(10));
    FragmentListWindow& list = open();
    // From the filter box, Down goes into the list at its first row.
    list.filter_box()->setFocus();
    QTest::keyClick(list.filter_box(), Qt::Key_Down);
    EXPECT_EQ(outlined(), "1:\\back.txt");
    EXPECT_NE(window->picture(1).grab().toImage(), before) << "the outline shows on the map";
    EXPECT_EQ(QString::fromStdString(window->controls().text(10)), text10) << "selecting alone";
    QTest::keyClick(list.view(), Qt::Key_Down);
    EXPECT_EQ(outlined(), "2:\\DIR\\two.bin");
    QTest::keyClick(list.view(), Qt::Key_Return);
    EXPECT_EQ(window->controls().text(10), "2:\\DIR\\two.bin");
    // A double click on the last row.
    const QRect last = list.view()->visualRect(list.model().index(3, 0));
    // An item view takes a double click on an item that was not pressed before as a plain press,
    // so a single click goes first.
    QTest::mouseClick(list.view()->viewport(), Qt::LeftButton, {}, last.center());
    QTest::mouseDClick(list.view()->viewport(), Qt::LeftButton, {}, last.center());
    EXPECT_EQ(outlined(), "1:\\Report.TXT");
    EXPECT_EQ(window->controls().text(10), "1:\\Report.TXT");
    // Esc closes the list; the outline stays until the map's own Esc or a click.
    QTest::keyClick(list.view(), Qt::Key_Escape);
    EXPECT_FALSE(list.isVisible());
}

TEST_F(FragmentList, FollowsANewLoad) {
    load(kMap);
    FragmentListWindow& list = open();
    list.filter_box()->setFocus();
    QTest::keyClick(list.filter_box(), Qt::Key_Down);
    // Makes sure an entry is outlined before the second load; otherwise the later check that none
    // is would pass without proving anything.
    ASSERT_TRUE(outlined());
    load(kOtherMap, "other.mxt");
    // The same list window is still in use, so its model must have been filled anew without being
    // reopened.
    EXPECT_EQ(rows(list), (std::vector<std::string>{"1:\\other.dat|4|4|6,000|1"}));
    EXPECT_FALSE(outlined()) << "the old map's entry is not outlined on the new one";
    EXPECT_EQ(list.summary()->text(),
              QString::fromUtf8("断片化したファイル 1 個、使用クラスタの 100.00%"));
}

TEST_F(FragmentList, KeepsItsSizeInTheUsersConfigFolder) {
    load(kMap);
    FragmentListWindow& first = open();
    EXPECT_EQ(first.size(), FragmentListWindow::default_size());
    first.resize(720, 510);
    // Closing the list is enough to write its size: the settings file is looked for while the main
    // window is still alive.
    first.close();
    const QString settings = test::qt_file(dir, "config/mirelt95/viewer.conf");
    EXPECT_TRUE(QFile::exists(settings));
    new_window();
    load(kMap);
    EXPECT_EQ(open().size(), QSize(720, 510));
    // A size that cannot be a window's is not taken.
    {
        // The block ends the QFile's life, which flushes and closes the file before the next
        // window reads it.
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The width of 5 is too small and the height of 99999 too large, so the list falls back to
        // its default size.
        f.write("[FragmentList]\nsize=@Size(5 99999)\n");
    }
    new_window();
    load(kMap);
    EXPECT_EQ(open().size(), FragmentListWindow::default_size());
}

}  // namespace
}  // namespace mirelt
