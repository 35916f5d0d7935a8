/*
 * Sets the Fusion style, if Qt can create it, then the 9-point Japanese font, for the whole
 * application.
 */
#include "shell/program_look.h"

#include <QApplication>
#include <QStyleFactory>

#include "display/image_surface.h"

namespace mirelt {

void apply_program_look() {
    if (QStyle* fusion = QStyleFactory::create("Fusion")) QApplication::setStyle(fusion);
    QFont font(japanese_ui_font_family());
    font.setPointSizeF(9);
    QApplication::setFont(font);
}

}  // namespace mirelt
