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

}  // namespace

ScanConsole::ScanConsole(const QString& title, QWidget* owner)
    : QWidget(owner, Qt::Window), view_(new QPlainTextEdit(this)) {
    setObjectName("ScanConsole");
    setWindowTitle(title);

    view_->setObjectName("ScanConsoleText");
    view_->setReadOnly(true);
    view_->setUndoRedoEnabled(false);
    view_->setMaximumBlockCount(kMaxLines);
    view_->setLineWrapMode(QPlainTextEdit::NoWrap);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QPalette colours = view_->palette();
    colours.setColor(QPalette::Base, Qt::black);
    colours.setColor(QPalette::Text, QColor(204, 204, 204));
    view_->setPalette(colours);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    const QFontMetrics metrics(view_->font());
    resize(metrics.horizontalAdvance(QString(kColumns, QChar('M'))) + 40,
           metrics.lineSpacing() * kRows + 20);
}

void ScanConsole::append(OutputStream stream, std::string_view bytes) {
    QStringDecoder& decoder = stream == OutputStream::out ? out_decoder_ : err_decoder_;
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    text.remove(QChar('\r'));  // scanners that end their lines with CR LF
    if (text.isEmpty()) return;

    QTextCharFormat format;
    format.setForeground(stream == OutputStream::out ? QColor(204, 204, 204)
                                                     : QColor(255, 128, 128));
    QTextCursor cursor(view_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, format);
    view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
}

QString ScanConsole::text() const {
    return view_->toPlainText();
}

void ScanConsole::closeEvent(QCloseEvent* event) {
    if (closable_)
        event->accept();
    else
        event->ignore();
}

}  // namespace mirelt
