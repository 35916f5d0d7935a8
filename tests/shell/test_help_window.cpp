// The help commands in the help window, with the help file the build ships.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include "shell/help_viewer.h"
#include "tests/shell/test_menu_scripted_dialogs.h"
#include "tests/support/failure_text.h"
#include "tests/support/qt_paths.h"

namespace mirelt {
namespace {

// Shows the help window through HelpViewer and works it by keys, clicks and signals. The fixture
// copies the shipped help file into a folder of its own and also parses it itself, so the titles
// expected come from the file and not from the window. Each test calls viewer.show first, since
// there is no window before that. ScriptedDialogs records message boxes instead of showing them.
QStringList items_of(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

// Typing as the user does: ASCII from the keyboard, Japanese committed by the input method.
void type_text(QLineEdit* field, const QString& text) {
    // One character at a time, so that the search narrows step by step as it would under a user's
    // hands.
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClicks(field, QString(ch));
        } else {
            QInputMethodEvent commit;
            // QTest::keyClicks can send Latin-1 characters at best, so the rest goes in as the
            // committed text of an input method event.
            commit.setCommitString(QString(ch));
            QApplication::sendEvent(field, &commit);
        }
    }
}

// Keeps the folder, the parsed help and the viewer together for a test. If the copy or the parse
// fails in SetUp, the test body is not run.
class HelpWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A lower-case copy: the program directory may hold the name in any case.
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(MIRELT_HELP_FILE), test::qt_file(dir, "Mirelt95.hlp")));
        app_dir = dir.path();
        const Result<HelpFile> loaded = load_help_file(app_dir);
        ASSERT_TRUE(loaded) << test::failure_text(loaded);
        help = *loaded;
    }

    // The id must exist in the file, as the result of find is used as an index without a check.
    QString title_of(const char* id) const {
        return help.topics[help.find(QString::fromLatin1(id))].title;
    }

    test::TempDir dir;
    std::string app_dir;
    HelpFile help;
    // Declared before the viewer, which is constructed with it; members are initialised in the
    // order of their declaration.
    test::ScriptedDialogs dialogs;
    HelpViewer viewer{dialogs, nullptr};
};

TEST_F(HelpWindowTest, ContentsShowsTheTopicList) {
    ASSERT_TRUE(viewer.show(app_dir, HelpCommand::contents));
    HelpWindow* w = viewer.window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowModality(), Qt::NonModal);
    EXPECT_EQ(w->tabs()->currentIndex(), 0);
    QStringList titles;
    // The contents list must follow the order of the topics in the file, since the two lists are
    // compared item by item.
    for (const HelpTopic& t : help.topics) titles << t.title;
    EXPECT_EQ(items_of(w->contents_list()), titles);
    EXPECT_EQ(w->current_topic(), "overview");

    // That order also makes a topic's index its row number, so the result of find serves as the
    // row.
    w->contents_list()->setCurrentRow(help.find("histogram"));
    EXPECT_EQ(w->current_topic(), "histogram");
    EXPECT_TRUE(w->topic_view()->toPlainText().contains(title_of("histogram")));
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(HelpWindowTest, SearchNarrowsTheKeywordsAsTheUserTypes) {
    ASSERT_TRUE(viewer.show(app_dir, HelpCommand::partial_key));
    HelpWindow* w = viewer.window();
    EXPECT_EQ(w->tabs()->currentIndex(), 1);
    QListWidget* keywords = w->keyword_list();
    // Taken before anything is typed, to compare with the narrowed list and with the list after
    // the field is cleared.
    const int all = keywords->count();
    EXPECT_EQ(all, help.keywords.size());

    type_text(w->search_field(), QStringLiteral("クラスタ"));
    const QStringList after_cluster = items_of(keywords);
    EXPECT_LT(after_cluster.size(), all);
    // More than one must be left, or the next step could not show any further narrowing.
    EXPECT_GT(after_cluster.size(), 1);
    // Half-width kana match too ("ｸﾗｽﾀ使用状況").
    for (const QString& k : after_cluster)
        EXPECT_TRUE(k.normalized(QString::NormalizationForm_KC).contains("クラスタ"))
            << k.toStdString();

    // Typed after the first word, so the search is now クラスタ表示.
    type_text(w->search_field(), QStringLiteral("表示"));
    EXPECT_EQ(items_of(keywords), QStringList{"クラスタ表示"});
    // The one keyword's topic is offered; Enter opens it.
    EXPECT_EQ(items_of(w->keyword_topics()), QStringList{title_of("open_map")});
    // Sent to the search field, not to the list: Enter works without leaving the typing.
    QTest::keyClick(w->search_field(), Qt::Key_Return);
    EXPECT_EQ(w->current_topic(), "open_map");

    // Clearing brings the whole index back and lets the next search start from an empty field.
    w->search_field()->clear();
    EXPECT_EQ(keywords->count(), all);
    QTest::keyClicks(w->search_field(), QStringLiteral("bmp"));
    EXPECT_EQ(items_of(w->keyword_topics()), QStringList{title_of("save_bmp")})
        << "half-width typing finds the full-width keyword's topic";
    // A click on a keyword shows its topic.
    ASSERT_GT(keywords->count(), 0);
    // visualItemRect is in the viewport's coordinates, so the click goes to the viewport and not
    // to the list widget.
    QTest::mouseClick(keywords->viewport(), Qt::LeftButton, {},
                      keywords->visualItemRect(keywords->item(0)).center());
    // The topic last opened was open_map, so this one is new.
    EXPECT_EQ(w->current_topic(), "save_bmp");
    // The field still holds "bmp", so the search becomes "bmpzzz" and both lists run empty.
    QTest::keyClicks(w->search_field(), QStringLiteral("zzz"));
    EXPECT_EQ(keywords->count(), 0);
    EXPECT_EQ(w->keyword_topics()->count(), 0);
}

// The keyboard alone: Alt+I puts the caret in the keyword field, Esc closes the window.
TEST_F(HelpWindowTest, AltIFocusesTheKeywordFieldAndEscCloses) {
    ASSERT_TRUE(viewer.show(app_dir, HelpCommand::contents));
    HelpWindow* w = viewer.window();
    w->activateWindow();
    // Until the window is active, QApplication::focusWidget() does not give one of its widgets,
    // and the keys below would have nowhere to go.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    ASSERT_EQ(w->tabs()->currentIndex(), 0);
    w->contents_list()->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::AltModifier);
    EXPECT_EQ(w->tabs()->currentIndex(), 1);
    EXPECT_EQ(QApplication::focusWidget(), w->search_field());
    // The focus is asked for anew at each step: the key before moved it, and typing must land
    // where it is now.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("bmp"));
    EXPECT_EQ(w->search_field()->text(), "bmp");

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(HelpWindowTest, HelpOnHelpShowsTheTopicOnUsingHelp) {
    ASSERT_TRUE(viewer.show(app_dir, HelpCommand::help_on_help));
    HelpWindow* w = viewer.window();
    EXPECT_EQ(w->current_topic(), "using_help");
    EXPECT_TRUE(w->topic_view()->toPlainText().contains("ヘルプの使い方"));
    // Its link leads on to the overview.
    emit w->topic_view()->anchorClicked(QUrl(QStringLiteral("topic:overview")));
    EXPECT_EQ(w->current_topic(), "overview");
    // Back retraces the way: help on help, then the overview shown when help opened.
    ASSERT_TRUE(w->back_button()->isEnabled());
    // The way so far is overview, using_help, overview. Two steps back end at the first, where the
    // button is disabled.
    w->back_button()->click();
    EXPECT_EQ(w->current_topic(), "using_help");
    w->back_button()->click();
    EXPECT_EQ(w->current_topic(), "overview");
    EXPECT_FALSE(w->back_button()->isEnabled());
}

TEST_F(HelpWindowTest, OneWindowServesEveryCommand) {
    ASSERT_TRUE(viewer.show(app_dir, HelpCommand::contents));
    // The later commands must reuse this window: the pointer is compared after two more calls,
    // each for another command.
    HelpWindow* first = viewer.window();
    ASSERT_TRUE(viewer.show(app_dir, HelpCommand::partial_key));
    ASSERT_TRUE(viewer.show(app_dir, HelpCommand::help_on_help));
    EXPECT_EQ(viewer.window(), first);
}

TEST_F(HelpWindowTest, RemovedHelpFileGivesTheMessageAndNoWindow) {
    // The fixture's copy is taken away after SetUp has read it, so the viewer's own load is what
    // fails.
    ASSERT_TRUE(QFile::remove(test::qt_file(dir, "Mirelt95.hlp")));
    EXPECT_FALSE(viewer.show(app_dir, HelpCommand::contents));
    EXPECT_EQ(viewer.window(), nullptr);
    // Exactly one dialog, a message box, and nothing else.
    ASSERT_EQ(dialogs.kinds(), std::vector<std::string>{"message_box"});
    // The path has the upper-case name, though the removed copy was spelled Mirelt95.hlp.
    EXPECT_NE(dialogs.calls[0].text.find(dir.file("MIRELT95.HLP")), std::string::npos);
}

}  // namespace
}  // namespace mirelt
