/*
 * Finds the help file, reads it within a size limit and turns its lines into topics, paragraphs
 * and a sorted keyword index. load_help_file searches two directories, hands the bytes to
 * parse_help_file and names the path in its errors. Parsing gives the lines in order to a
 * HelpParser, then calls finish for the checks that need every topic, and take last.
 * matching_keywords and topic_html work on the finished result, searching the index and rendering
 * one topic.
 */
#include "shell/help_file.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <system_error>

#include "platform/error_text.h"
#include "platform/regular_file.h"

namespace mirelt {

namespace {

// A help file of more is no help file (ours is about 20 KiB).
constexpr std::size_t kMaxHelpBytes = std::size_t{16} << 20;

// Compatibility normalization turns full-width letters into plain ones before case is dropped:
// "ＢＭＰ" becomes "BMP", then "bmp". Both sides of a comparison must go through this.
QString folded(const QString& s) {
    return s.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

// Captures what stands between the brackets, spaces included, so callers trim it. The target
// itself cannot hold a "]".
const QRegularExpression& link_pattern() {
    static const QRegularExpression re(QStringLiteral("\\[\\[([^\\]]*)\\]\\]"));
    return re;
}

// At least one character is needed, so an empty id fails. Ids of these characters need no escaping
// inside an HTML attribute.
const QRegularExpression& id_pattern() {
    static const QRegularExpression re(QStringLiteral("^[a-z0-9_-]+$"));
    return re;
}

// Code 0 marks a fault in the text, for which there is no system error number.
Error invalid(const QString& what) {
    return {0, what.toStdString()};
}

Error at_line(int line, const QString& what) {
    // The number goes in first, so a "%1" that happens to be in `what` is left as it is.
    return invalid(QStringLiteral("%1 行目: %2").arg(line).arg(what));
}

// Sorted keyword index; keywords that fold to the same form are one entry.
QList<HelpKeyword> build_index(const QList<HelpTopic>& topics) {
    // The map's order of folded keys becomes the order of the index. "BMP" in topic 0 and "ＢＭＰ" in
    // topic 2 share the key "bmp" and give one entry, spelled "BMP" as met first, with topics 0
    // and 2.
    std::map<QString, HelpKeyword> by_key;
    for (int t = 0; t < topics.size(); ++t) {
        for (const QString& k : topics[t].keywords) {
            HelpKeyword& entry = by_key[folded(k)];
            if (entry.keyword.isEmpty()) entry.keyword = k;
            // A topic that gives the same keyword twice, or in two spellings, is still listed
            // once.
            if (!entry.topics.contains(t)) entry.topics.append(t);
        }
    }
    QList<HelpKeyword> index;
    for (auto& [key, entry] : by_key) index.append(std::move(entry));
    return index;
}

// The lines of a UTF-8 file, without a leading byte order mark.
Result<QStringList> text_lines(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode returns a lazy object, and the conversion to QString does the work. It must happen
    // before hasError is asked.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return invalid(QStringLiteral("UTF-8 のテキストではありません。"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.front().startsWith(QChar(0xfeff))) lines.front().remove(0, 1);
    return lines;
}

// Reads a help file line by line; each step returns the error that ends the reading.
class HelpParser {
  public:
    // The first character decides what a line is. A "#" or "+" line inside a paragraph does not
    // end it; a blank line or a new topic does. A line starting with a backslash matches no marker
    // and so reaches body_line as text.
    Result<> line(QString line, int line_no) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.startsWith(QLatin1Char('#'))) return {};
        if (line.startsWith(QLatin1Char('='))) return topic_line(line, line_no);
        if (help_.topics.isEmpty()) {
            if (line.trimmed().isEmpty()) return {};
            return at_line(line_no, QStringLiteral("最初のトピック行より前に本文があります。"));
        }
        if (line.startsWith(QLatin1Char('+'))) {
            keyword_line(line);
        } else if (line.trimmed().isEmpty()) {
            end_paragraph();
        } else {
            body_line(line, line_no);
        }
        return {};
    }

    // After the last line: the checks that need the whole file.
    Result<> finish() {
        // Must come before end_paragraph, which adds to the last topic and needs one to exist.
        if (help_.topics.isEmpty()) return invalid(QStringLiteral("トピックがありません。"));
        // The file may end without a blank line, leaving a paragraph still open.
        end_paragraph();
        // Links may point forward, so they are checked only now. The map is ordered by id, so with
        // several missing targets the first by id is reported, not the first in the file.
        for (const auto& [id, line_no] : link_lines_) {
            if (help_.find(id) < 0)
                return at_line(line_no,
                               QStringLiteral("リンク先のトピック \"%1\" がありません。").arg(id));
        }
        if (help_.find(QString::fromLatin1(kHelpOnHelpTopic)) < 0)
            return invalid(QStringLiteral("トピック \"%1\" (ヘルプの使い方) がありません。")
                               .arg(QString::fromLatin1(kHelpOnHelpTopic)));
        help_.keywords = build_index(help_.topics);
        return {};
    }

    // Empties the parser, so it is called once, after finish has succeeded.
    HelpFile take() { return std::move(help_); }

  private:
    // "=id|title" starts a topic.
    Result<> topic_line(const QString& line, int line_no) {
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        if (bar < 0) return at_line(line_no, QStringLiteral("トピック行に \"|\" がありません。"));
        // In "=using_help|Title" the bar is at 11, and the 10 characters from position 1 are the
        // id. The caller has seen the "=", so the bar is at 1 or later and the length is not
        // negative. Further bars belong to the title.
        const QString id = line.mid(1, bar - 1).trimmed();
        const QString title = line.mid(bar + 1).trimmed();
        if (!id_pattern().match(id).hasMatch())
            return at_line(line_no, QStringLiteral("トピック名 \"%1\" は使えません。").arg(id));
        if (title.isEmpty()) return at_line(line_no, QStringLiteral("トピックの題がありません。"));
        if (help_.find(id) >= 0)
            return at_line(line_no, QStringLiteral("トピック \"%1\" が二つあります。").arg(id));
        // The open paragraph belongs to the previous topic, so it is closed before the new one
        // becomes the last.
        if (!help_.topics.isEmpty()) end_paragraph();
        help_.topics.append(HelpTopic{id, title, {}, {}});
        return {};
    }

    // "+a; b" adds keywords to the current topic.
    void keyword_line(const QString& line) {
        for (const QString& k : line.mid(1).split(QLatin1Char(';'))) {
            // Empty parts, as in "+a;;b" or after a final semicolon, are skipped.
            const QString keyword = k.trimmed();
            if (!keyword.isEmpty()) help_.topics.back().keywords.append(keyword);
        }
    }

    // Text of the current paragraph; a leading "\" escapes the line's first character.
    void body_line(QString line, int line_no) {
        // Only one backslash goes, so "\=x" gives the text "=x" and "\\x" gives "\x".
        if (line.startsWith(QLatin1Char('\\'))) line.remove(0, 1);
        for (const auto& m : link_pattern().globalMatch(line)) {
            // emplace leaves an existing entry alone, which keeps the line of the first use.
            link_lines_.emplace(m.captured(1).trimmed(), line_no);
        }
        paragraph_.append(line);
    }

    void end_paragraph() {
        // Several blank lines in a row find nothing collected and add no empty paragraphs.
        if (!paragraph_.isEmpty()) help_.topics.back().paragraphs.append(paragraph_.join('\n'));
        paragraph_.clear();
    }

    HelpFile help_;
    QStringList paragraph_;
    std::map<QString, int> link_lines_;  // first use of each link target
};

}  // namespace

int HelpFile::find(const QString& id) const {
    for (int i = 0; i < topics.size(); ++i)
        if (topics[i].id == id) return i;
    return -1;
}

Result<HelpFile> parse_help_file(const QByteArray& bytes) {
    const Result<QStringList> lines = text_lines(bytes);
    if (!lines) return lines.error();
    HelpParser parser;
    for (int n = 0; n < lines->size(); ++n) {
        // Lines are counted from 1 in messages, and the first error ends the reading.
        if (const Result<> read = parser.line((*lines)[n], n + 1); !read) return read.error();
    }
    if (const Result<> done = parser.finish(); !done) return done.error();
    return parser.take();
}

std::string find_help_file(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exact = fs::path(dir) / kHelpFileName;
    if (fs::exists(exact, ec)) return exact.string();
    const QString wanted = QString::fromLatin1(kHelpFileName).toCaseFolded();
    std::string found;
    // A directory that cannot be opened sets ec, so the loop does not run and the result is "". An
    // error partway ends the loop with the best match so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (QString::fromStdString(name).toCaseFolded() != wanted) continue;
        // Several spellings: take the first by name, so the choice does not depend on
        // the directory's order.
        if (found.empty() || it->path().string() < found) found = it->path().string();
    }
    return found;
}

std::string installed_help_dir(const std::string& app_dir) {
#ifdef MIRELT_DATA_DIR_FROM_BIN
    // Normalizing works on the text alone and does not look at the disk. An absolute value in the
    // macro would replace app_dir altogether.
    return (std::filesystem::path(app_dir) / MIRELT_DATA_DIR_FROM_BIN).lexically_normal().string();
#else
    return (std::filesystem::path(app_dir) / "../share/mirelt95").lexically_normal().string();
#endif
}

Result<HelpFile> load_help_file(const std::string& app_dir) {
    // The program directory first (the build folder, a portable copy), then where an
    // installation keeps its data.
    std::string path = find_help_file(app_dir);
    if (path.empty()) path = find_help_file(installed_help_dir(app_dir));
    if (path.empty()) {
        // The message names only the place in the program directory, though both directories were
        // searched.
        const std::string expected = (std::filesystem::path(app_dir) / kHelpFileName).string();
        return Error{ENOENT, "ヘルプファイル " + expected + " が見つかりません。"};
    }
    // Read only when a regular file, opened without waiting on a FIFO.
    const Result<std::string> text = read_regular_file(path, kMaxHelpBytes);
    if (!text)
        return Error{text.error().code,
                     "ヘルプファイル " + path + " を読めません。\n" +
                         (nothing_at_path(text.error()) ? error_text(ENOENT)
                                                        : japanese_reason(text.error().message)) +
                         "。"};
    const QByteArray bytes(text->data(), static_cast<qsizetype>(text->size()));
    Result<HelpFile> help = parse_help_file(bytes);
    if (!help)
        return Error{0, "ヘルプファイル " + path + " を読めません。\n" + help.error().message};
    return help;
}

QList<int> matching_keywords(const HelpFile& help, const QString& typed) {
    // Blank input folds to an empty string, which every keyword contains, so the whole index is
    // returned. Results keep the index's order.
    const QString key = folded(typed.trimmed());
    QList<int> result;
    for (int i = 0; i < help.keywords.size(); ++i)
        if (folded(help.keywords[i].keyword).contains(key)) result.append(i);
    return result;
}

QString topic_html(const HelpFile& help, int topic) {
    // `topic` must be a valid index, since at() does not allow others.
    const HelpTopic& t = help.topics.at(topic);
    QString html = QStringLiteral("<h2>%1</h2>").arg(t.title.toHtmlEscaped());
    for (const QString& paragraph : t.paragraphs) {
        QString body;
        qsizetype pos = 0;
        for (const auto& m : link_pattern().globalMatch(paragraph)) {
            // Text between links is escaped piece by piece, because escaping the finished body
            // would destroy the anchors. In "x [[a]] y" the match runs from 2 to 7, so "x " is
            // copied first and " y" after the loop.
            body += paragraph.mid(pos, m.capturedStart() - pos).toHtmlEscaped();
            const QString id = m.captured(1).trimmed();
            const int target = help.find(id);
            const QString title = target >= 0 ? help.topics[target].title : id;
            // Both values go in with one arg call, so a "%1" or "%2" in a title is not taken for a
            // placeholder.
            body += QStringLiteral("<a href=\"topic:%1\">%2</a>").arg(id, title.toHtmlEscaped());
            pos = m.capturedEnd();
        }
        body += paragraph.mid(pos).toHtmlEscaped();
        // Done after the escaping, which would otherwise turn the break tags into visible text.
        body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        html += QStringLiteral("<p>%1</p>").arg(body);
    }
    return html;
}

}  // namespace mirelt
