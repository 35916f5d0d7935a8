/*
 * Passes Qt's event delivery through one catch for std::bad_alloc, so a shortage ends the event
 * being handled and the event loop goes on.
 */
#include "app/viewer_application.h"

#include <QMessageBox>
#include <cstdio>
#include <new>

#include "mapdata/app_texts.h"

namespace mirelt {

ViewerApplication::ViewerApplication(int& argc, char** argv) : QApplication(argc, argv) {
    on_out_of_memory_ = [] {
        QMessageBox::warning(
            nullptr, QString::fromUtf8(kApplicationTitle),
            QStringLiteral("メモリが足りないため、この操作を続けられませんでした。"));
    };
}

bool ViewerApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        ++shortages_;
        std::fputs("mirelt95: out of memory\n", stderr);
        // A message box runs its own event loop, so notify can be entered again before the handler
        // returns.
        if (!telling_ && on_out_of_memory_) {
            telling_ = true;
            try {
                on_out_of_memory_();
            } catch (const std::bad_alloc&) {
                // Not even the message: the line on standard error has to do.
            }
            telling_ = false;
        }
        return false;
    }
}

}  // namespace mirelt
