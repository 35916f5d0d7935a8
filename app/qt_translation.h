#pragma once

// Qt's own Japanese texts (Open, Cancel, Yes, No, the file dialog's labels), so the
// standard dialogs speak the window's language whatever the user's locale.

class QCoreApplication;

namespace mirelt {

// Installs the translation from Qt's translations folder; false when it is not there.
bool install_qt_japanese(QCoreApplication& app);

// The file dialog writes dates as the system locale's time category says, which without
// a locale (LC_ALL, LC_TIME and LANG unset, or C or POSIX) is English. Then the time
// category becomes Japanese (LC_TIME=ja_JP.UTF-8; LC_ALL=C gives way to LANG=C, which
// keeps the other categories). Call before the application object is made.
void japanese_dates_without_locale();

}  // namespace mirelt
