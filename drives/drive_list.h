#pragma once

// Drive2: the drive list, which tells before its list opens, so the window can read the
// drive table again and show drives that came since.

#include <QComboBox>

namespace mirelt {

class DriveList : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;

    void showPopup() override;

  signals:
    void about_to_open();
};

}  // namespace mirelt
