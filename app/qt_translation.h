#pragma once

// Qt's own Japanese texts (Open, Cancel, Yes, No, the file dialog's labels), so the
// standard dialogs speak the window's language whatever the user's locale.

class QCoreApplication;

namespace mirelt {

// Installs the translation from Qt's translations folder; false when it is not there.
bool install_qt_japanese(QCoreApplication& app);

}  // namespace mirelt
