/*
 * Shows a running scan in a window. append() sends progress bytes to the bar and status line, and
 * decodes the other streams into a pending list that a short timer flushes into the text view in
 * one go. A second timer keeps the elapsed time moving until scan_ended() freezes it. Closing has
 * two stages: while the scan runs it asks for a cancel, and after allow_close() or stay_open() it
 * really closes and emits closed().
 */
#include "launch/scan_console.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>
#include <string>

#include "platform/atomic_write.h"

namespace mirelt {

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
// A scan of a large drive with chains shown prints millions of lines; keep the tail.
constexpr int kMaxLines = 20000;
constexpr int kFlushMs = 40;
constexpr int kTickMs = 200;
constexpr int kBarSteps = 1000;
// The width of the status line, in average characters, when the output is not shown.
constexpr int kCompactColumns = 56;

// IPAGothic first: fixed pitch with half-width Latin and full-width kana and kanji, so
// the scanner's Japanese names line up like on a console.
QFont console_font() {
    for (const char* family : {"IPAGothic", "DejaVu Sans Mono", "Noto Sans Mono"}) {
        QFont font(family);
        font.setStyleHint(QFont::TypeWriter);
        // Qt quietly substitutes another font for a missing family, so the font actually resolved
        // is compared with the one asked for.
        if (QFontInfo(font).family() == family && QFontInfo(font).fixedPitch()) return font;
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

QString grouped(std::uint64_t n) {
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(qulonglong(n));
}

// 0:07.3, 12:34.5
QString elapsed_text(qint64 ms) {
    // Cuts to whole tenths without rounding: 754560 ms is 7545 tenths, 12 minutes with 34.5
    // seconds left. Minutes run on past 59, as there is no hour field.
    const qint64 tenths = ms / 100;
    return QStringLiteral("%1:%2.%3")
        .arg(tenths / 600)
        .arg(tenths / 10 % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

QString report_text(const std::optional<ProgressReport>& report) {
    // No report yet is shown like the tables phase, so the status line has text from the start.
    if (!report || report->phase == "tables") return QStringLiteral("FAT を読んでいます…");
    QString text = QStringLiteral("エントリ %1  クラスタ %2")
                       .arg(grouped(report->entries), grouped(report->clusters));
    if (report->used) text += QStringLiteral(" / ") + grouped(*report->used);
    if (report->phase == "done") text = QStringLiteral("完了  ") + text;
    return text;
}

QColor colour(OutputStream stream) {
    return stream == OutputStream::out ? QColor(204, 204, 204) : QColor(255, 128, 128);
}

}  // namespace

ScanConsole::ScanConsole(const QString& title, QWidget* owner)
    : QWidget(owner, Qt::Window),
      view_(new QPlainTextEdit(this)),
      cancel_(new QPushButton(QStringLiteral("中止"), this)),
      close_(new QPushButton(QStringLiteral("閉じる"), this)),
      save_(new QPushButton(QStringLiteral("保存…"), this)),
      bar_(new QProgressBar(this)),
      status_(new QLabel(this)) {
    setObjectName("ScanConsole");
    setWindowTitle(title);

    view_->setObjectName("ScanConsoleText");
    view_->setReadOnly(true);
    view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view_->setUndoRedoEnabled(false);
    // The view itself discards its oldest lines beyond this count, which bounds memory over a long
    // scan.
    view_->setMaximumBlockCount(kMaxLines);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(console_font());
    QPalette colours = view_->palette();
    colours.setColor(QPalette::Base, Qt::black);
    colours.setColor(QPalette::Text, QColor(204, 204, 204));
    view_->setPalette(colours);

    cancel_->setObjectName("ScanConsoleCancel");
    close_->setObjectName("ScanConsoleClose");
    save_->setObjectName("ScanConsoleSave");
    // Both stay hidden until stay_open() swaps them for the cancel button.
    close_->hide();
    save_->hide();
    connect(cancel_, &QPushButton::clicked, this, &ScanConsole::cancel_requested);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    connect(save_, &QPushButton::clicked, this, &ScanConsole::ask_save);
    bar_->setObjectName("ScanConsoleProgress");
    bar_->setRange(0, 0);  // busy until the drive's used clusters are known
    bar_->setTextVisible(true);
    status_->setObjectName("ScanConsoleStatus");
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* progress = new QVBoxLayout;
    progress->setContentsMargins(6, 6, 6, 0);
    progress->setSpacing(4);
    progress->addWidget(bar_);
    progress->addWidget(status_);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 4, 6, 6);
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(close_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_, 1);
    layout->addLayout(progress);
    layout->addLayout(buttons);

    // append() starts this timer only when it is idle, so steady output cannot keep postponing the
    // flush: text waits about 40 ms from the first pending chunk.
    flush_timer_.setSingleShot(true);
    flush_timer_.setInterval(kFlushMs);
    connect(&flush_timer_, &QTimer::timeout, this, &ScanConsole::flush);
    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, &ScanConsole::show_progress);
    // Time is counted from the making of the console, not from a report by the scanner.
    clock_.start();
    tick_.start();
    show_progress();

    const QFontMetrics metrics(view_->font());
    resize(metrics.horizontalAdvance(QString(kColumns, QChar('M'))) + 40,
           metrics.lineSpacing() * kRows + 20);
}

void ScanConsole::hide_output_until_needed() {
    // Text already in the view is not hidden again.
    if (output_hidden_ || !view_->document()->isEmpty()) return;
    output_hidden_ = true;
    view_->hide();
    const QFontMetrics metrics(status_->font());
    status_->setMinimumWidth(metrics.averageCharWidth() * kCompactColumns);
    // The layout has to take in the hidden view and the new label width first, or the size hint
    // would still be the old one.
    layout()->activate();
    resize(minimumSizeHint());
}

void ScanConsole::show_output() {
    if (!output_hidden_) return;
    output_hidden_ = false;
    view_->show();
    const QFontMetrics metrics(view_->font());
    // The view's height is added to that of the progress part already on screen, and a window that
    // is already wider keeps its width.
    resize(std::max(width(), metrics.horizontalAdvance(QString(kColumns, QChar('M'))) + 40),
           metrics.lineSpacing() * kRows + 20 + height());
}

bool ScanConsole::output_shown() const {
    return !output_hidden_;
}

void ScanConsole::show_progress() {
    // Negative means still running; after the end the frozen time is used, so later calls show the
    // same duration.
    const qint64 ms = ended_after_ms_ >= 0 ? ended_after_ms_ : clock_.elapsed();
    status_->setText(report_text(progress_.last()) + QStringLiteral("  経過 ") + elapsed_text(ms));
    const std::optional<double> fraction =
        progress_.last() ? progress_.last()->fraction() : std::nullopt;
    // Without a known share the bar is left as it is, which at first is the busy animation of the
    // range 0 to 0.
    if (!fraction) return;
    bar_->setRange(0, kBarSteps);
    // A share of 0.56789 becomes step 567 of 1000.
    bar_->setValue(int(*fraction * kBarSteps));
}

QString ScanConsole::status() const {
    return status_->text();
}

void ScanConsole::scan_ended(bool succeeded) {
    // Taken once, so a repeated call does not lengthen the time.
    if (ended_after_ms_ < 0) ended_after_ms_ = clock_.elapsed();
    tick_.stop();
    show_progress();
    // Success fills the bar even if the last report fell short of the total. A failed scan whose
    // share was known keeps the bar where it stopped.
    if (succeeded) {
        bar_->setRange(0, kBarSteps);
        bar_->setValue(kBarSteps);
    } else if (bar_->maximum() == 0) {
        bar_->setRange(0, kBarSteps);  // no longer busy
        bar_->setValue(0);
    }
}

void ScanConsole::append(OutputStream stream, std::string_view bytes) {
    if (stream == OutputStream::progress) {
        if (progress_.feed(bytes)) show_progress();
        return;
    }
    if (stream == OutputStream::err) show_output();
    // Each stream has its own decoder because a chunk may end inside a UTF-8 character: of a
    // kana's three bytes, the first two wait in the decoder until the third arrives, undisturbed
    // by the other stream.
    QStringDecoder& decoder = stream == OutputStream::out ? out_decoder_ : err_decoder_;
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    text.remove(QChar('\r'));  // scanners that end their lines with CR LF
    if (text.isEmpty()) return;
    pending_lines_ += text.count(QChar('\n'));
    // Neighbouring chunks of one stream are joined, while a change of stream starts a new entry,
    // so both appear in order of arrival and in their own colours.
    if (!pending_.empty() && pending_.back().first == stream)
        pending_.back().second += text;
    else
        pending_.emplace_back(stream, std::move(text));
    if (!flush_timer_.isActive()) flush_timer_.start();
}

void ScanConsole::flush() {
    flush_timer_.stop();
    if (pending_.empty()) return;
    // That many pending lines would push out everything the view holds, so it is emptied at once
    // and the surplus is never inserted.
    if (pending_lines_ >= kMaxLines) {
        view_->clear();
        drop_all_but_tail();
    }
    // A cursor separate from the view's own leaves the user's selection alone; the edit block
    // makes the insertions one change to the document.
    QTextCursor cursor(view_->document());
    cursor.movePosition(QTextCursor::End);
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
    // Walks backwards over the entries, counting line feeds. If the limit were 2, "a\nb\nc\nd"
    // would be cut after the second line feed from the end, leaving "c\nd", and all earlier
    // entries would be erased. The caller has checked that enough line feeds are pending.
    qsizetype seen = 0;
    for (std::size_t i = pending_.size(); i-- > 0;) {
        QString& text = pending_[i].second;
        qsizetype at = text.size();
        // The test for at > 0 matters: a start position of -1 means the last character to
        // lastIndexOf, so the search would begin again from the end.
        while (at > 0 && (at = text.lastIndexOf(QChar('\n'), at - 1)) >= 0) {
            if (++seen == kMaxLines) {
                text.remove(0, at + 1);
                pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(i));
                return;
            }
        }
    }
}

QString ScanConsole::text() const {
    return view_->toPlainText();
}

void ScanConsole::stay_open() {
    // Pending text has to reach the view first, or the test for an empty document could leave the
    // last output hidden.
    flush();
    if (!view_->document()->isEmpty()) show_output();
    // Together with closable_ this marks a console that waits for the user, which closeEvent()
    // tells apart from one merely allowed to close.
    staying_ = true;
    closable_ = true;
    cancel_->hide();
    save_->show();
    close_->show();
    close_->setDefault(true);
    close_->setFocus(Qt::OtherFocusReason);
}

Result<> ScanConsole::save_to(const QString& path) const {
    QString text = view_->toPlainText();
    // Ends the last line properly, but an empty text stays an empty file. Only the lines the view
    // still keeps are written.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    const QByteArray bytes = text.toUtf8();
    return replace_file(QFile::encodeName(path).toStdString(),
                        std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

void ScanConsole::ask_save() {
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("保存"), save_path_,
        QStringLiteral("ログファイル(*.log);;テキストファイル(*.txt);;すべてのファイル(*)"),
        nullptr, QFileDialog::DontUseNativeDialog);
    // An empty path means the dialog was dismissed. After a failed save the console stays open, so
    // another place can be tried.
    if (path.isEmpty()) return;
    if (const Result<> saved = save_to(path); !saved)
        QMessageBox::warning(this, QStringLiteral("Mirelt95"),
                             path + QStringLiteral(" に保存できませんでした。\n") +
                                 QString::fromStdString(saved.error().message));
}

void ScanConsole::closeEvent(QCloseEvent* event) {
    if (closable_) {
        event->accept();
        emit closed();
        return;
    }
    emit cancel_requested();
    // The cancel ends the scan at once, and closing again from inside this close would
    // be refused: this close is the one that ends the console.
    if (closable_ && !staying_) {
        event->accept();
        emit closed();
        return;
    }
    // The scan has not ended yet, or its output is being kept, so the window remains.
    event->ignore();
}

void ScanConsole::keyPressEvent(QKeyEvent* event) {
    // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();  // while the scan runs, asks for it to be cancelled
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace mirelt
