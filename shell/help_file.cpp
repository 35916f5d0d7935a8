#include "shell/help_file.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace mirelt {

namespace {

QString folded(const QString& s) {
    return s.normalized(QString::NormalizationForm_KC).toCaseFolded();
}

const QRegularExpression& link_pattern() {
    static const QRegularExpression re(QStringLiteral("\\[\\[([^\\]]*)\\]\\]"));
    return re;
}

const QRegularExpression& id_pattern() {
    static const QRegularExpression re(QStringLiteral("^[a-z0-9_-]+$"));
    return re;
}

QString at_line(int line, const QString& what) {
    return QStringLiteral("%1 行目: %2").arg(line).arg(what);
}

// Sorted keyword index; keywords that fold to the same form are one entry.
QList<HelpKeyword> build_index(const QList<HelpTopic>& topics) {
    std::map<QString, HelpKeyword> by_key;
    for (int t = 0; t < topics.size(); ++t) {
        for (const QString& k : topics[t].keywords) {
            HelpKeyword& entry = by_key[folded(k)];
            if (entry.keyword.isEmpty()) entry.keyword = k;
            if (!entry.topics.contains(t)) entry.topics.append(t);
        }
    }
    QList<HelpKeyword> index;
    for (auto& [key, entry] : by_key) index.append(std::move(entry));
    return index;
}

}  // namespace

int HelpFile::find(const QString& id) const {
    for (int i = 0; i < topics.size(); ++i)
        if (topics[i].id == id) return i;
    return -1;
}

std::optional<HelpFile> parse_help_file(const QByteArray& bytes, QString* error) {
    auto fail = [error](const QString& what) {
        if (error) *error = what;
        return std::nullopt;
    };
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) return fail(QStringLiteral("UTF-8 のテキストではありません。"));

    HelpFile help;
    QStringList paragraph;
    std::map<QString, int> link_lines;  // first use of each link target
    auto end_paragraph = [&] {
        if (!paragraph.isEmpty()) help.topics.back().paragraphs.append(paragraph.join('\n'));
        paragraph.clear();
    };

    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.front().startsWith(QChar(0xfeff))) lines.front().remove(0, 1);
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const int line_no = n + 1;
        if (line.startsWith(QLatin1Char('#'))) continue;

        if (line.startsWith(QLatin1Char('='))) {
            const qsizetype bar = line.indexOf(QLatin1Char('|'));
            if (bar < 0)
                return fail(at_line(line_no, QStringLiteral("トピック行に \"|\" がありません。")));
            const QString id = line.mid(1, bar - 1).trimmed();
            const QString title = line.mid(bar + 1).trimmed();
            if (!id_pattern().match(id).hasMatch())
                return fail(
                    at_line(line_no, QStringLiteral("トピック名 \"%1\" は使えません。").arg(id)));
            if (title.isEmpty())
                return fail(at_line(line_no, QStringLiteral("トピックの題がありません。")));
            if (help.find(id) >= 0)
                return fail(
                    at_line(line_no, QStringLiteral("トピック \"%1\" が二つあります。").arg(id)));
            if (!help.topics.isEmpty()) end_paragraph();
            help.topics.append(HelpTopic{id, title, {}, {}});
            continue;
        }
        if (help.topics.isEmpty()) {
            if (line.trimmed().isEmpty()) continue;
            return fail(
                at_line(line_no, QStringLiteral("最初のトピック行より前に本文があります。")));
        }
        if (line.startsWith(QLatin1Char('+'))) {
            for (const QString& k : line.mid(1).split(QLatin1Char(';'))) {
                const QString keyword = k.trimmed();
                if (!keyword.isEmpty()) help.topics.back().keywords.append(keyword);
            }
            continue;
        }
        if (line.trimmed().isEmpty()) {
            end_paragraph();
            continue;
        }
        if (line.startsWith(QLatin1Char('\\'))) line.remove(0, 1);
        for (const auto& m : link_pattern().globalMatch(line)) {
            link_lines.emplace(m.captured(1).trimmed(), line_no);
        }
        paragraph.append(line);
    }
    if (help.topics.isEmpty()) return fail(QStringLiteral("トピックがありません。"));
    end_paragraph();
    for (const auto& [id, line_no] : link_lines) {
        if (help.find(id) < 0)
            return fail(at_line(
                line_no, QStringLiteral("リンク先のトピック \"%1\" がありません。").arg(id)));
    }
    if (help.find(QString::fromLatin1(kHelpOnHelpTopic)) < 0)
        return fail(QStringLiteral("トピック \"%1\" (ヘルプの使い方) がありません。")
                        .arg(QString::fromLatin1(kHelpOnHelpTopic)));
    help.keywords = build_index(help.topics);
    return help;
}

std::string find_help_file(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path exact = fs::path(dir) / kHelpFileName;
    if (fs::exists(exact, ec)) return exact.string();
    const QString wanted = QString::fromLatin1(kHelpFileName).toCaseFolded();
    std::string found;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (QString::fromStdString(name).toCaseFolded() != wanted) continue;
        // Several spellings: take the first by name, so the choice does not depend on
        // the directory's order.
        if (found.empty() || it->path().string() < found) found = it->path().string();
    }
    return found;
}

LoadedHelp load_help_file(const std::string& app_dir) {
    const std::string path = find_help_file(app_dir);
    if (path.empty()) {
        const std::string expected = (std::filesystem::path(app_dir) / kHelpFileName).string();
        return {std::nullopt, "ヘルプファイル " + expected + " が見つかりません。"};
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt,
                "ヘルプファイル " + path + " を読めません。\n" + file.errorString().toStdString()};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {std::nullopt,
                "ヘルプファイル " + path + " を読めません。\n" + file.errorString().toStdString()};
    QString error;
    std::optional<HelpFile> help = parse_help_file(bytes, &error);
    if (!help)
        return {std::nullopt, "ヘルプファイル " + path + " を読めません。\n" + error.toStdString()};
    return {std::move(help), {}};
}

QList<int> matching_keywords(const HelpFile& help, const QString& typed) {
    const QString key = folded(typed.trimmed());
    QList<int> result;
    for (int i = 0; i < help.keywords.size(); ++i)
        if (folded(help.keywords[i].keyword).contains(key)) result.append(i);
    return result;
}

QString topic_html(const HelpFile& help, int topic) {
    const HelpTopic& t = help.topics.at(topic);
    QString html = QStringLiteral("<h2>%1</h2>").arg(t.title.toHtmlEscaped());
    for (const QString& paragraph : t.paragraphs) {
        QString body;
        qsizetype pos = 0;
        for (const auto& m : link_pattern().globalMatch(paragraph)) {
            body += paragraph.mid(pos, m.capturedStart() - pos).toHtmlEscaped();
            const QString id = m.captured(1).trimmed();
            const int target = help.find(id);
            const QString title = target >= 0 ? help.topics[target].title : id;
            body += QStringLiteral("<a href=\"topic:%1\">%2</a>").arg(id, title.toHtmlEscaped());
            pos = m.capturedEnd();
        }
        body += paragraph.mid(pos).toHtmlEscaped();
        body.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        html += QStringLiteral("<p>%1</p>").arg(body);
    }
    return html;
}

}  // namespace mirelt
