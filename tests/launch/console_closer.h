#pragma once

// Plays the user who reads the scanner's output that stays in the console after the
// scan and then presses "閉じる": keeps what it showed and how often it stayed.

#include <QApplication>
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
                console->close_button()->click();
            }
        });
        timer_.start();
    }

    int stayed = 0;
    QString shown;

  private:
    QTimer timer_;
};

}  // namespace mirelt::test
