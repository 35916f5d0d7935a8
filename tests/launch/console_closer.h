#pragma once

// Plays the user who reads the scanner's output that stays in the console after the
// scan and then presses "閉じる": keeps what it showed (the output, the title, the
// status line and the bar) and how often it stayed.

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "launch/scan_console.h"

namespace mirelt::test {

class ConsoleCloser {
  public:
    ConsoleCloser() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* console = qobject_cast<ScanConsole*>(w);
                if (!console || !console->isVisible() || !console->staying()) continue;
                ++stayed;
                shown = console->text();
                title = console->windowTitle();
                status = console->status();
                bar_full = console->progress_bar()->maximum() > 0 &&
                           console->progress_bar()->value() == console->progress_bar()->maximum();
                output_shown = console->output_shown();
                save_path = console->proposed_save_path();
                console->close_button()->click();
            }
        });
        timer_.start();
    }

    int stayed = 0;
    QString shown;
    QString title;
    QString status;
    bool bar_full = false;
    bool output_shown = false;
    QString save_path;

  private:
    QTimer timer_;
};

}  // namespace mirelt::test
