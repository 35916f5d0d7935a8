#pragma once

// The console-style window in which the scanner's own output appears while it runs:
// standard output in light grey, standard error in light red, on black; below it a
// progress bar and a status line fed by the scanner's progress lines, with the time the
// scan has taken so far.

#include <QElapsedTimer>
#include <QStringDecoder>
#include <QTimer>
#include <QWidget>
#include <string_view>
#include <utility>
#include <vector>

#include "launch/child_process.h"
#include "launch/progress_report.h"
#include "platform/result.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace mirelt {

class ScanConsole : public QWidget {
    Q_OBJECT
  public:
    ScanConsole(const QString& title, QWidget* owner);

    // Shows only the progress until there is something worth reading: a line on standard
    // error, or the output kept when the scan has ended.
    void hide_output_until_needed();
    // Where 保存… proposes to save the text.
    void propose_save_path(const QString& path) { save_path_ = path; }
    QString proposed_save_path() const { return save_path_; }

    // Output is shown within a flush interval; a flood is cut to the tail the view keeps before it
    // reaches the view, so a scanner that prints fast is not held up by the drawing.
    // Progress lines go to the bar and the status line.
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
    // The scanner has ended: the clock stops, and a scan that succeeded fills the bar.
    void scan_ended(bool succeeded);
    // Writes the text (UTF-8).
    Result<> save_to(const QString& path) const;

    QPushButton* cancel_button() const { return cancel_; }
    QPushButton* close_button() const { return close_; }
    QPushButton* save_button() const { return save_; }
    QProgressBar* progress_bar() const { return bar_; }
    QString status() const;
    bool output_shown() const;

  signals:
    void cancel_requested();
    void closed();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void drop_all_but_tail();
    void ask_save();
    void show_output();
    void show_progress();

    QPlainTextEdit* view_;
    QPushButton* cancel_;
    QPushButton* close_;
    QPushButton* save_;
    QProgressBar* bar_;
    QLabel* status_;
    bool staying_ = false;
    std::vector<std::pair<OutputStream, QString>> pending_;
    qsizetype pending_lines_ = 0;
    QTimer flush_timer_;
    QStringDecoder out_decoder_{QStringDecoder::Utf8};
    QStringDecoder err_decoder_{QStringDecoder::Utf8};
    bool closable_ = false;
    bool output_hidden_ = false;
    QString save_path_;
    ProgressLines progress_;
    QElapsedTimer clock_;
    qint64 ended_after_ms_ = -1;
    QTimer tick_;  // the elapsed time moves on while the scanner has no news
};

}  // namespace mirelt
