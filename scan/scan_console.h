#pragma once

// The console-style window in which the scanner's own output appears while it runs:
// standard output in light grey, standard error in light red, on black.

#include <QStringDecoder>
#include <QTimer>
#include <QWidget>
#include <string_view>
#include <utility>
#include <vector>

#include "scan/child_process.h"

class QPlainTextEdit;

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
    // Until then the close box does nothing: the scan runs to its end.
    void allow_close() { closable_ = true; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void drop_all_but_tail();

    QPlainTextEdit* view_;
    std::vector<std::pair<OutputStream, QString>> pending_;
    qsizetype pending_lines_ = 0;
    QTimer flush_timer_;
    QStringDecoder out_decoder_{QStringDecoder::Utf8};
    QStringDecoder err_decoder_{QStringDecoder::Utf8};
    bool closable_ = false;
};

}  // namespace mirelt
