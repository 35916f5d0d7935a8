/*
 * Shows a scanner's output live in a window without redrawing for every piece. append decodes the
 * bytes and queues them in pending_ with their stream; a timer then has flush insert the queue in
 * one edit and scroll to the end. The view keeps a limited number of lines, and a queue that would
 * fill it alone is cut to its tail first.
 */
#include "scan/scan_console.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

namespace mirelt {

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
// A scan of a large drive with chains shown prints millions of lines; keep the tail.
constexpr int kMaxLines = 20000;
// At most about 25 timed updates a second, however fast output arrives.
constexpr int kFlushMs = 40;

// IPAGothic first: fixed pitch with half-width Latin and full-width kana and kanji, so
// the scanner's Japanese names line up like on a console.
QFont console_font() {
    for (const char* family : {"IPAGothic", "DejaVu Sans Mono", "Noto Sans Mono"}) {
        QFont font(family);
        font.setStyleHint(QFont::TypeWriter);
        // Qt silently substitutes another font for a missing family, so the font really found is
        // compared with the one asked for.
        if (QFontInfo(font).family() == family && QFontInfo(font).fixedPitch()) return font;
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

QColor colour(OutputStream stream) {
    return stream == OutputStream::out ? QColor(204, 204, 204) : QColor(255, 128, 128);
}

}  // namespace

ScanConsole::ScanConsole(const QString& title, QWidget* owner)
    : QWidget(owner, Qt::Window), view_(new QPlainTextEdit(this)) {
    setObjectName("ScanConsole");
    setWindowTitle(title);

    view_->setObjectName("ScanConsoleText");
    view_->setReadOnly(true);
    view_->setUndoRedoEnabled(false);
    // Beyond this limit the view drops its oldest lines by itself.
    view_->setMaximumBlockCount(kMaxLines);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(console_font());
    QPalette colours = view_->palette();
    colours.setColor(QPalette::Base, Qt::black);
    colours.setColor(QPalette::Text, QColor(204, 204, 204));
    view_->setPalette(colours);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    flush_timer_.setSingleShot(true);
    flush_timer_.setInterval(kFlushMs);
    connect(&flush_timer_, &QTimer::timeout, this, &ScanConsole::flush);

    const QFontMetrics metrics(view_->font());
    resize(metrics.horizontalAdvance(QString(kColumns, QChar('M'))) + 40,
           metrics.lineSpacing() * kRows + 20);
}

void ScanConsole::append(OutputStream stream, std::string_view bytes) {
    // Each stream has its own decoder, which keeps the start of a character cut off at the end of
    // one call until the rest comes with the next. Sharing one would mix the halves of two
    // streams.
    QStringDecoder& decoder = stream == OutputStream::out ? out_decoder_ : err_decoder_;
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    text.remove(QChar('\r'));  // scanners that end their lines with CR LF
    if (text.isEmpty()) return;
    pending_lines_ += text.count(QChar('\n'));
    // Only neighbouring pieces of the same stream are joined, so the order of arrival between the
    // two streams is kept.
    if (!pending_.empty() && pending_.back().first == stream)
        pending_.back().second += text;
    else
        pending_.emplace_back(stream, std::move(text));
    // A running timer is not restarted, otherwise steady output would keep putting the flush off.
    if (!flush_timer_.isActive()) flush_timer_.start();
}

void ScanConsole::flush() {
    flush_timer_.stop();
    if (pending_.empty()) return;
    // The queue alone fills the view, so nothing already shown would remain; clearing first saves
    // inserting lines that would be dropped at once.
    if (pending_lines_ >= kMaxLines) {
        view_->clear();
        drop_all_but_tail();
    }
    QTextCursor cursor(view_->document());
    cursor.movePosition(QTextCursor::End);
    // One edit block makes all the insertions a single change to the document.
    cursor.beginEditBlock();
    for (const auto& [stream, text] : pending_) {
        QTextCharFormat format;
        format.setForeground(colour(stream));
        cursor.insertText(text, format);
    }
    cursor.endEditBlock();
    pending_.clear();
    pending_lines_ = 0;
    view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
}

// Keeps what follows the kMaxLines-th line end from the end of what is pending.
void ScanConsole::drop_all_but_tail() {
    qsizetype seen = 0;
    for (std::size_t i = pending_.size(); i-- > 0;) {
        QString& text = pending_[i].second;
        qsizetype at = text.size();
        // The test for at > 0 matters: at 0 the search would start from -1, which Qt takes as the
        // last character, and the same line ends would be counted again.
        while (at > 0 && (at = text.lastIndexOf(QChar('\n'), at - 1)) >= 0) {
            if (++seen == kMaxLines) {
                // The line end found is removed too. With a limit of 3, "a\nb\nc\nd\n" keeps
                // "c\nd\n", which is three blocks with the empty last one.
                text.remove(0, at + 1);
                pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(i));
                return;
            }
        }
    }
}

// Output still waiting in pending_ is not included until flush has run.
QString ScanConsole::text() const {
    return view_->toPlainText();
}

// Requests to close the window are refused as long as closable_ is false.
void ScanConsole::closeEvent(QCloseEvent* event) {
    if (closable_)
        event->accept();
    else
        event->ignore();
}

}  // namespace mirelt
