#pragma once

// The help file MIRELT95.HLP: its topics and keyword index (format at the top of the
// file itself, help/MIRELT95.HLP), and finding it in the program directory.

#include <QList>
#include <QString>
#include <QStringList>
#include <string>

#include "platform/result.h"

class QByteArray;

namespace mirelt {

inline constexpr const char* kHelpFileName = "MIRELT95.HLP";
// The topic that help on help (helpItem 4) shows; every help file must have it.
inline constexpr const char* kHelpOnHelpTopic = "using_help";

struct HelpTopic {
    QString id;
    QString title;
    QStringList keywords;
    QStringList paragraphs;  // lines of a paragraph joined by '\n'
};

struct HelpKeyword {
    QString keyword;
    QList<int> topics;  // indexes into HelpFile::topics, in file order
};

struct HelpFile {
    QList<HelpTopic> topics;      // in file order: the contents list
    QList<HelpKeyword> keywords;  // sorted, each keyword once

    int find(const QString& id) const;  // -1 when absent
};

// Parses the file's bytes; a failure says what is wrong, and on which line.
Result<HelpFile> parse_help_file(const QByteArray& bytes);

// The path of the help file in `dir`, matched whatever the case of its name (an exact
// "MIRELT95.HLP" wins), or "" when there is none.
std::string find_help_file(const std::string& dir);

// The data folder of an installation whose programs are in `app_dir`
// (/usr/bin gives /usr/share/mirelt95).
std::string installed_help_dir(const std::string& app_dir);

// The help file of the program directory, else that of installed_help_dir(app_dir); a
// failure's message names the file.
Result<HelpFile> load_help_file(const std::string& app_dir);

// Keyword indexes (into HelpFile::keywords) whose keyword contains `typed`, comparing
// width- and case-folded forms, so "bmp" finds "ＢＭＰ保存".
QList<int> matching_keywords(const HelpFile& help, const QString& typed);

// A topic's body as rich text; [[id]] links become "topic:id" anchors with the title.
QString topic_html(const HelpFile& help, int topic);

}  // namespace mirelt
