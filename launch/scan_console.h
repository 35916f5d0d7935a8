#pragma once

// The console-style window in which the scanner's own output appears while it runs:
// standard output in light grey, standard error in light red, on black.

#include <QStringDecoder>
#include <QTimer>
#include <QWidget>
#include <string_view>
#include <utility>
#include <vector>

#include "launch/child_process.h"

class QPlainTextEdit;
class QPushButton;

namespace mirelt {

class ScanConsole : public QWidget {
    Q_OBJECT
  public:
    ScanConsole(const QString& title, QWidget* owner);

    // Shown within a flush interval; a flood is cut to the tail the view keeps before it
    // reaches the view, so a scanner that prints fast is not held up by the drawing.
    void append(OutputStream stream, std::string_view bytes);
    // Puts what is pending into the view now.
    void flush();
    QString text() const;
    // Until then "中止", Esc and the close box ask for the scan to be cancelled.
    void allow_close() { closable_ = true; }
    // The scan has ended and its output stays for the user to read: "中止" gives way
    // to "閉じる" and "保存…" until the console is closed.
    void stay_open();
    bool staying() const { return staying_; }
    // Writes the text (UTF-8); "" on success, else why it failed.
    QString save_to(const QString& path) const;

    QPushButton* cancel_button() const { return cancel_; }
    QPushButton* close_button() const { return close_; }
    QPushButton* save_button() const { return save_; }

  signals:
    void cancel_requested();
    void closed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void drop_all_but_tail();
    void ask_save();

    QPlainTextEdit* view_;
    QPushButton* cancel_;
    QPushButton* close_;
    QPushButton* save_;
    bool staying_ = false;
    std::vector<std::pair<OutputStream, QString>> pending_;
    qsizetype pending_lines_ = 0;
    QTimer flush_timer_;
    QStringDecoder out_decoder_{QStringDecoder::Utf8};
    QStringDecoder err_decoder_{QStringDecoder::Utf8};
    bool closable_ = false;
};

}  // namespace mirelt
