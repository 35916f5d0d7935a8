// The help file: its format, the shipped file's topics, and finding and reading it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <string>

#include "shell/help_file.h"
#include "tests/support/failure_text.h"
#include "tests/support/qt_paths.h"

namespace mirelt {
namespace {

// Checks the help file from its text to its place on disk. Texts held in memory go through
// parse_help_file and then into topic_html and matching_keywords, the shipped file is parsed for
// the topics and keywords it must have, and files written to temporary folders test which one
// load_help_file picks. A failed load is judged by the message it carries.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT ends this function alone; a test whose file could not be written goes on and fails at
// its own checks.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// matching_keywords gives positions in help.keywords, which are turned into the keyword texts
// here.
QStringList titles_of(const HelpFile& help, const QList<int>& keywords) {
    QStringList out;
    for (int k : keywords) out << help.keywords[k].keyword;
    return out;
}

// Puts the format's special cases together: a comment, a blank line between paragraphs, a "#"
// escaped by a backslash, a link, and CR LF endings in the second topic alone. Both topics carry
// the keyword 開く.
constexpr const char* kSmallHelp =
    "# a comment\n"
    "= first | 最初のトピック\n"
    "+ 開く; クラスタ表示\n"
    "一行目\n"
    "二行目 [[using_help]] へ\n"
    "\n"
    "\\# 記号で始まる行\n"
    "= using_help | ヘルプの使い方\r\n"
    "+ ヘルプ; 開く\r\n"
    "+ ＢＭＰ保存\r\n"
    "本文 <b>\r\n";

TEST(HelpFormat, ReadsTopicsKeywordsParagraphsAndLinks) {
    // The byte order mark must be dropped before the first line is judged, or that line would not
    // begin with "#" and would count as text outside a topic.
    const auto help = parse_help_file(QByteArray("\xef\xbb\xbf") + kSmallHelp);
    ASSERT_TRUE(help) << test::failure_text(help);
    ASSERT_EQ(help->topics.size(), 2);
    const HelpTopic& first = help->topics[0];
    EXPECT_EQ(first.id, "first");
    EXPECT_EQ(first.title, "最初のトピック");
    EXPECT_EQ(first.keywords, (QStringList{"開く", "クラスタ表示"}));
    // Neighbouring lines form one paragraph and keep their line break. The link stays in its raw
    // form here; topic_html turns it into an anchor.
    EXPECT_EQ(first.paragraphs,
              (QStringList{"一行目\n二行目 [[using_help]] へ", "# 記号で始まる行"}));
    EXPECT_EQ(help->topics[1].keywords, (QStringList{"ヘルプ", "開く", "ＢＭＰ保存"}));
    EXPECT_EQ(help->topics[1].paragraphs, QStringList{"本文 <b>"}) << "CR LF lines too";

    // One index entry per keyword, listing every topic that has it.
    int open = -1;
    for (int k = 0; k < help->keywords.size(); ++k)
        if (help->keywords[k].keyword == "開く") open = k;
    ASSERT_GE(open, 0);
    EXPECT_EQ(help->keywords[open].topics, (QList<int>{0, 1}));
    // Five keywords are written, but 開く stands in both topics and is indexed once, which leaves
    // four.
    EXPECT_EQ(help->keywords.size(), 4);

    // The link's text is the title of the topic it leads to, not the id written in the file.
    const QString html = topic_html(*help, 0);
    EXPECT_TRUE(html.contains("<a href=\"topic:using_help\">ヘルプの使い方</a>"))
        << html.toStdString();
    EXPECT_TRUE(topic_html(*help, 1).contains("本文 &lt;b&gt;")) << "body text is escaped";
}

TEST(HelpFormat, BrokenFilesAreRefusedWithTheLine) {
    struct Case {
        const char* text;
        const char* error_part;
    };
    const Case cases[] = {
        {"本文だけ\n", "1 行目"},
        {"= a | A\n= a | B\n= using_help | H\n", "2 行目"},
        {"= Bad Id | A\n= using_help | H\n", "1 行目"},
        {"= a A\n", "1 行目"},
        {"= a |   \n", "1 行目"},
        {"= a | A\n\n[[nowhere]]\n= using_help | H\n", "3 行目"},
        {"= a | A\n", "using_help"},
        {"# nothing\n", "トピックがありません"},
        {"= using_help | H\n\xff\xfe\n", "UTF-8"},
    };
    for (const Case& c : cases) {
        const std::string error = test::failure_text(parse_help_file(QByteArray(c.text)));
        EXPECT_NE(error, "") << c.text;
        EXPECT_NE(error.find(c.error_part), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(HelpFormat, SearchNarrowsAsMoreIsTyped) {
    const auto help = parse_help_file(
        "= using_help | H\n+ BMP保存; ＢＭＰ; 表示モード; クラスタ表示; クラスタ検索; 終了\n");
    ASSERT_TRUE(help) << test::failure_text(help);
    // An empty search keeps the whole index.
    EXPECT_EQ(matching_keywords(*help, "").size(), help->keywords.size());
    EXPECT_EQ(titles_of(*help, matching_keywords(*help, "クラスタ")).size(), 2);
    // One more character drops クラスタ検索 and leaves a single match.
    EXPECT_EQ(titles_of(*help, matching_keywords(*help, "クラスタ表")),
              QStringList{"クラスタ表示"});
    EXPECT_EQ(titles_of(*help, matching_keywords(*help, "表示")).size(), 2)
        << "inside the keyword too";
    // Width and case folded: "bmp" finds both the half- and the full-width spelling.
    EXPECT_EQ(titles_of(*help, matching_keywords(*help, "bmp")).size(), 2);
    EXPECT_TRUE(matching_keywords(*help, "xyz").isEmpty());
}

// The file the build installs beside the programs.
TEST(ShippedHelp, CoversEveryPartOfTheProgram) {
    // read_all gives no bytes for a file it cannot open, so a missing file and an empty one both
    // stop here.
    const QByteArray bytes = read_all(QStringLiteral(MIRELT_HELP_FILE));
    ASSERT_FALSE(bytes.isEmpty()) << MIRELT_HELP_FILE;
    const auto help = parse_help_file(bytes);
    ASSERT_TRUE(help) << test::failure_text(help);
    for (const char* id : {"overview", "drives", "scan", "map", "rulers", "table", "drive_info",
                           "histogram", "open_map", "display_mode", "save_bmp", "scanner", "limits",
                           "using_help", "about", "quit"}) {
        // A negative result means there is no such topic, so it is checked before it is used as an
        // index.
        const int t = help->find(QString::fromLatin1(id));
        ASSERT_GE(t, 0) << id;
        EXPECT_FALSE(help->topics[t].keywords.isEmpty()) << id;
        EXPECT_FALSE(help->topics[t].paragraphs.isEmpty()) << id;
    }
    EXPECT_EQ(help->topics.front().id, "overview") << "the contents start with the overview";
    // The menu captions a user would look up are in the index.
    for (const char* key : {"BMP保存", "表示モード", "クラスタ表示", "検索", "ヘルプの使い方"})
        EXPECT_FALSE(matching_keywords(*help, QString::fromUtf8(key)).isEmpty()) << key;
}

TEST(HelpLookup, FindsTheFileWhateverTheCaseOfItsName) {
    for (const char* name : {"MIRELT95.HLP", "mirelt95.hlp", "Mirelt95.Hlp", "MIRELT95.hlp"}) {
        // A new folder for each spelling, so that one help file at a time can be found; other.txt
        // must be passed over.
        test::TempDir dir;
        write_file(test::qt_file(dir, "other.txt"), "x");
        const QString path = test::qt_file(dir, name);
        write_file(path, kSmallHelp);
        EXPECT_EQ(find_help_file(dir.path()), path.toStdString()) << name;
        const Result<HelpFile> loaded = load_help_file(dir.path());
        ASSERT_TRUE(loaded) << test::failure_text(loaded);
        EXPECT_EQ(loaded->topics.size(), 2);
    }
}

TEST(HelpLookup, ExactNameWinsOverOtherSpellings) {
    test::TempDir dir;
    // This text does not parse, as it stands outside any topic. The load below can therefore
    // succeed only by taking the upper-case file.
    write_file(test::qt_file(dir, "mirelt95.hlp"), "broken");
    write_file(test::qt_file(dir, "MIRELT95.HLP"), kSmallHelp);
    EXPECT_TRUE(load_help_file(dir.path()).ok());
}

TEST(HelpLookup, MissingUnreadableOrBrokenFileGivesAMessageNamingIt) {
    test::TempDir dir;
    const std::string& app_dir = dir.path();
    // With no file to name, the message gives the path where the upper-case name would be. For a
    // broken file it gives the spelling found on disk.
    const std::string expected = dir.file("MIRELT95.HLP");

    const std::string missing = test::failure_text(load_help_file(app_dir));
    EXPECT_NE(missing.find(expected), std::string::npos) << missing;

    const QString broken = test::qt_file(dir, "mirelt95.HLP");
    // Well-formed lines, but without the using_help topic the file is refused.
    write_file(broken, "= x | X\n");
    const std::string bad = test::failure_text(load_help_file(app_dir));
    EXPECT_NE(bad.find(broken.toStdString()), std::string::npos) << bad;
    // Removed so that the directory made next is the one thing left with the help file's name.
    ASSERT_TRUE(QFile::remove(broken));

    // A directory of that name cannot be read as a file.
    ASSERT_TRUE(QDir(test::qt_path(dir)).mkdir("MIRELT95.HLP"));
    const std::string unreadable = test::failure_text(load_help_file(app_dir));
    EXPECT_NE(unreadable.find(expected), std::string::npos) << unreadable;
}

// An installation keeps the help in share/mirelt95 beside bin; a copy in the program
// directory itself (a build folder, a portable copy) comes first.
TEST(HelpLookup, InstalledHelpIsFoundBesideTheProgramsAndTheProgramsOwnWins) {
    test::TempDir prefix;
    QDir root(test::qt_path(prefix));
    ASSERT_TRUE(root.mkpath("bin") && root.mkpath("share/mirelt95"));
    const std::string bin = root.filePath("bin").toStdString();
    // The folder is worked out from the program directory alone: from <prefix>/bin to
    // <prefix>/share/mirelt95, before any help file is there.
    EXPECT_EQ(installed_help_dir(bin), root.filePath("share/mirelt95").toStdString());
    EXPECT_FALSE(load_help_file(bin).ok()) << "nothing installed yet";

    write_file(root.filePath("share/mirelt95/MIRELT95.HLP"), kSmallHelp);
    const Result<HelpFile> installed = load_help_file(bin);
    ASSERT_TRUE(installed) << test::failure_text(installed);
    EXPECT_EQ(installed->topics.size(), 2);

    // The third topic marks this copy: 3 topics show that the program's own file was read, 2 would
    // mean the installed one.
    write_file(root.filePath("bin/MIRELT95.HLP"),
               QByteArray(kSmallHelp) + "= own | 自分のヘルプ\n本文\n");
    const Result<HelpFile> own = load_help_file(bin);
    ASSERT_TRUE(own) << test::failure_text(own);
    ASSERT_EQ(own->topics.size(), 3);
    EXPECT_EQ(own->topics[2].id, QStringLiteral("own"));
}

}  // namespace
}  // namespace mirelt
