#include "launch/scan_console.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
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

// IPAGothic first: fixed pitch with half-width Latin and full-width kana and kanji, so
// the scanner's Japanese names line up like on a console.
QFont console_font() {
    for (const char* family : {"IPAGothic", "DejaVu Sans Mono", "Noto Sans Mono"}) {
        QFont font(family);
        font.setStyleHint(QFont::TypeWriter);
        if (QFontInfo(font).family() == family && QFontInfo(font).fixedPitch()) return font;
    }
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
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
      save_(new QPushButton(QStringLiteral("保存…"), this)) {
    setObjectName("ScanConsole");
    setWindowTitle(title);

    view_->setObjectName("ScanConsoleText");
    view_->setReadOnly(true);
    view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view_->setUndoRedoEnabled(false);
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
    close_->hide();
    save_->hide();
    connect(cancel_, &QPushButton::clicked, this, &ScanConsole::cancel_requested);
    connect(close_, &QPushButton::clicked, this, &QWidget::close);
    connect(save_, &QPushButton::clicked, this, &ScanConsole::ask_save);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 4, 6, 6);
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(close_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_);
    layout->addLayout(buttons);

    flush_timer_.setSingleShot(true);
    flush_timer_.setInterval(kFlushMs);
    connect(&flush_timer_, &QTimer::timeout, this, &ScanConsole::flush);

    const QFontMetrics metrics(view_->font());
    resize(metrics.horizontalAdvance(QString(kColumns, QChar('M'))) + 40,
           metrics.lineSpacing() * kRows + 20);
}

void ScanConsole::append(OutputStream stream, std::string_view bytes) {
    QStringDecoder& decoder = stream == OutputStream::out ? out_decoder_ : err_decoder_;
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    text.remove(QChar('\r'));  // scanners that end their lines with CR LF
    if (text.isEmpty()) return;
    pending_lines_ += text.count(QChar('\n'));
    if (!pending_.empty() && pending_.back().first == stream)
        pending_.back().second += text;
    else
        pending_.emplace_back(stream, std::move(text));
    if (!flush_timer_.isActive()) flush_timer_.start();
}

void ScanConsole::flush() {
    flush_timer_.stop();
    if (pending_.empty()) return;
    if (pending_lines_ >= kMaxLines) {
        view_->clear();
        drop_all_but_tail();
    }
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
    qsizetype seen = 0;
    for (std::size_t i = pending_.size(); i-- > 0;) {
        QString& text = pending_[i].second;
        qsizetype at = text.size();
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
    flush();
    staying_ = true;
    closable_ = true;
    cancel_->hide();
    save_->show();
    close_->show();
    close_->setDefault(true);
    close_->setFocus(Qt::OtherFocusReason);
}

QString ScanConsole::save_to(const QString& path) const {
    QString text = view_->toPlainText();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    const QByteArray bytes = text.toUtf8();
    return QString::fromStdString(
        replace_file(QFile::encodeName(path).toStdString(),
                     std::string_view(bytes.constData(), std::size_t(bytes.size()))));
}

void ScanConsole::ask_save() {
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存"), QString(),
                                                      QStringLiteral("テキストファイル(*.txt)"),
                                                      nullptr, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty()) return;
    const QString why = save_to(path);
    if (!why.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Mirelt95"),
                             path + QStringLiteral(" に保存できませんでした。\n") + why);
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
    event->ignore();
}

void ScanConsole::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();  // while the scan runs, asks for it to be cancelled
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace mirelt
