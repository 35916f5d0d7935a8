#pragma once

// The console-style window in which the scanner's own output appears while it runs:
// standard output in light grey, standard error in light red, on black.

#include <QStringDecoder>
#include <QWidget>
#include <string_view>

#include "scan/child_process.h"

class QPlainTextEdit;

namespace mirelt {

class ScanConsole : public QWidget {
    Q_OBJECT
  public:
    ScanConsole(const QString& title, QWidget* owner);

    void append(OutputStream stream, std::string_view bytes);
    QString text() const;
    // Until then the close box does nothing: the scan runs to its end.
    void allow_close() { closable_ = true; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QPlainTextEdit* view_;
    QStringDecoder out_decoder_{QStringDecoder::Utf8};
    QStringDecoder err_decoder_{QStringDecoder::Utf8};
    bool closable_ = false;
};

}  // namespace mirelt
