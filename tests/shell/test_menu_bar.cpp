// The menu bar's structure, start state, display-mode state and load-running state.
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <string>
#include <vector>

#include "shell/menu_bar.h"

namespace mirelt {
namespace {

// Takes the place of a real command handler: every override appends its own name to calls, with
// the index where it gets one, so helpItem4 leaves "help_item 4". Comparing the whole list then
// checks which command ran, with what index, how often and in what order.
struct RecordingCommands : MenuCommands {
    std::vector<std::string> calls;
    void serch_item(int i) override { calls.push_back("serch_item " + std::to_string(i)); }
    void dsp_clust() override { calls.push_back("dsp_clust"); }
    void dmode_item(int i) override { calls.push_back("dmode_item " + std::to_string(i)); }
    void save_bmp() override { calls.push_back("save_bmp"); }
    void help_item(int i) override { calls.push_back("help_item " + std::to_string(i)); }
};

// One row per action, in menu order: object name and caption ("-" for a separator).
using Entry = std::pair<std::string, std::string>;

// Collects all actions first and compares the two lists as a whole, so an action too many, too few
// or out of place fails just like a wrong caption. A separator's own text is not looked at, but
// its object name must still match.
void expect_entries(const QList<QAction*>& actions, const std::vector<Entry>& expected) {
    std::vector<Entry> got;
    for (QAction* a : actions)
        got.emplace_back(a->objectName().toStdString(),
                         a->isSeparator() ? "-" : a->text().toStdString());
    EXPECT_EQ(got, expected);
}

class MenuBarTest : public ::testing::Test {
  protected:
    // The bar must be declared before the menu that is built on it; it is then also destroyed
    // after it. The commands are not connected here, so a test that needs them calls
    // connect_commands itself.
    QMenuBar bar;
    MenuBar menu{bar};
    RecordingCommands commands;
};

TEST_F(MenuBarTest, BarHoldsTheMenusAndEntriesInOrder) {
    expect_entries(bar.actions(), {{"get_clust", "クラスタ検索(&C)"},
                                   {"dsp_clust", "クラスタ表示(&D)"},
                                   {"dmode", "表示モード(&M)"},
                                   {"save_bmp", "BMP保存(&S)"},
                                   {"help_", "Ｈｅｌｐ(&H)"}});
    // The two entries on the bar itself act when clicked: no list of their own.
    EXPECT_EQ(menu.dsp_clust()->menu(), nullptr);
    EXPECT_EQ(menu.save_bmp()->menu(), nullptr);
    // Positions 0, 2 and 4 are the entries that open a list. Comparing pointers shows that the
    // accessors return the very menus hanging on the bar, not others with the same content.
    EXPECT_EQ(bar.actions()[0]->menu(), menu.get_clust());
    EXPECT_EQ(bar.actions()[2]->menu(), menu.dmode());
    EXPECT_EQ(bar.actions()[4]->menu(), menu.help_());
}

TEST_F(MenuBarTest, MenuArraysHoldTheirEntriesWithIndexedNames) {
    expect_entries(menu.get_clust()->actions(),
                   {{"serchItem0", "検索(&S)"}, {"serchItem1", "-"}, {"serchItem2", "終了(&Q)"}});
    expect_entries(menu.dmode()->actions(),
                   {{"dmodeItem0", "False(&F)"}, {"dmodeItem1", "-"}, {"dmodeItem2", "True(&T)"}});
    expect_entries(menu.help_()->actions(), {{"helpItem0", "Mirelt95について(&F)"},
                                             {"helpItem1", "-"},
                                             {"helpItem2", "トピックの検索(&T)"},
                                             {"helpItem3", "-"},
                                             {"helpItem4", "ヘルプの使い方(&U)"},
                                             {"helpItem5", "-"},
                                             {"helpItem6", "バージョン情報(&V)"}});
    // findChild searches the bar's descendants too, so an entry deep in a list is found by its
    // object name. Later tests rely on this lookup.
    EXPECT_EQ(bar.findChild<QAction*>("helpItem6"), menu.help_item(6));
}

TEST_F(MenuBarTest, NoEntryHasAShortcutKey) {
    // The search is recursive and so covers the entries of the lists as well as those on the bar.
    // The letters after "&" in the captions are access keys and do not count as a shortcut.
    for (QAction* a : bar.findChildren<QAction*>())
        EXPECT_TRUE(a->shortcut().isEmpty()) << a->objectName().toStdString();
}

TEST_F(MenuBarTest, StartsInDirectDrawingWithBmpSavingHidden) {
    EXPECT_FALSE(menu.save_bmp()->isVisible());
    EXPECT_TRUE(menu.dmode_item(0)->isChecked());
    EXPECT_FALSE(menu.dmode_item(2)->isChecked());
}

TEST_F(MenuBarTest, DisplayModeSetsMarksAndBmpVisibility) {
    struct Step {
        int index;
        bool bmp_shown, false_checked, true_checked;
    };
    // Each row starts from the state the row before it left. Indexes 1, 3 and -1 follow a 2 and
    // must leave its state alone; the last row repeats a 0, which must change nothing.
    const Step steps[] = {{2, true, false, true},  {0, false, true, false}, {2, true, false, true},
                          {1, true, false, true},  {3, true, false, true},  {-1, true, false, true},
                          {0, false, true, false}, {0, false, true, false}};
    for (const Step& s : steps) {
        menu.show_display_mode(s.index);
        EXPECT_EQ(menu.save_bmp()->isVisible(), s.bmp_shown) << "index " << s.index;
        EXPECT_EQ(menu.dmode_item(0)->isChecked(), s.false_checked) << "index " << s.index;
        EXPECT_EQ(menu.dmode_item(2)->isChecked(), s.true_checked) << "index " << s.index;
    }
}

TEST_F(MenuBarTest, EveryEntryReachesItsCommandWithItsIndex) {
    menu.connect_commands(commands);
    menu.show_display_mode(2);  // makes save_bmp visible, hence triggerable
    // The separators, such as serchItem1, are left out because they have no command. Although
    // dmodeItem0 comes before save_bmp, the recorder only notes that call and does not change the
    // display mode, so save_bmp is still visible at its turn.
    const char* order[] = {"serchItem0", "serchItem2", "dsp_clust", "dmodeItem0", "dmodeItem2",
                           "save_bmp",   "helpItem0",  "helpItem2", "helpItem4",  "helpItem6"};
    for (const char* name : order) {
        QAction* a = bar.findChild<QAction*>(name);
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
    }
    EXPECT_EQ(commands.calls,
              (std::vector<std::string>{"serch_item 0", "serch_item 2", "dsp_clust", "dmode_item 0",
                                        "dmode_item 2", "save_bmp", "help_item 0", "help_item 2",
                                        "help_item 4", "help_item 6"}));
}

TEST_F(MenuBarTest, LoadStartingCommandsAreDisabledWhileLoadsRun) {
    // Reads both states anew at each call, so one comparison covers the two commands that start a
    // load.
    auto enabled = [&] {
        return std::pair(menu.serch_item(0)->isEnabled(), menu.dsp_clust()->isEnabled());
    };
    EXPECT_EQ(enabled(), std::pair(true, true));
    {
        // The commands are disabled for as long as this object lives, so the braces mark the
        // beginning and end of the load.
        RunningLoad outer(menu);
        EXPECT_EQ(enabled(), std::pair(false, false));
        EXPECT_TRUE(menu.serch_item(2)->isEnabled()) << "quit stays available during a load";
        EXPECT_TRUE(menu.help_item(6)->isEnabled());
        {
            // This object is gone again before the next check, so its destructor must not enable
            // the commands while the outer one is alive.
            RunningLoad inner(menu);  // a second load started from inside the first
        }
        EXPECT_EQ(enabled(), std::pair(false, false)) << "the outer load still runs";
    }
    EXPECT_EQ(enabled(), std::pair(true, true));
    try {
        // The throw destroys this object before the handler is entered, so only its destructor can
        // give the commands back.
        RunningLoad failing(menu);
        throw std::runtime_error("load failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(enabled(), std::pair(true, true)) << "a load that throws gives the commands back";
}

// The access letters work from the keyboard: Alt+letter acts on an entry of the bar.
TEST(MenuBarKeys, AltLetterTriggersTheBarEntries) {
    // The other tests use a bare menu bar, but access keys are handled through the active window,
    // so this one needs a real window that is shown and active before a key is sent.
    QMainWindow window;
    MenuBar menu(*window.menuBar());
    RecordingCommands commands;
    menu.connect_commands(commands);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
    QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);  // "BMP保存(&S)" is hidden
    EXPECT_EQ(commands.calls, std::vector<std::string>{"dsp_clust"});
    menu.show_display_mode(2);
    QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);
    // The list still begins with the single "dsp_clust" and gains one "save_bmp", so the earlier
    // press on the hidden entry was neither counted nor kept for later.
    EXPECT_EQ(commands.calls, (std::vector<std::string>{"dsp_clust", "save_bmp"}));
}

}  // namespace
}  // namespace mirelt
