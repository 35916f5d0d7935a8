/*
 * Signals before opening, so directly connected slots can refill the list first.
 */
#include "drives/drive_list.h"

namespace mirelt {

void DriveList::showPopup() {
    emit about_to_open();
    QComboBox::showPopup();
}

}  // namespace mirelt
