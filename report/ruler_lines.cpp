#include "report/ruler_lines.h"

#include <QLayout>
#include <cmath>

#include "report/report_lines.h"
#include "shell/main_window.h"

namespace mirelt {

namespace {

void print_lines(std::ostream& out, const char* side, MainWindow& window, PictureBox& box,
                 const std::vector<RulerText>& texts) {
    const ImageSurface& s = box.surface();
    const double dpr = s.device_pixel_ratio();
    // The surface's first pixel in the window: the picture's place inside its border.
    const QPointF origin = QPointF(box.mapTo(&window, QPoint(0, 0))) - box.surface_point({0, 0});
    for (const RulerText& t : texts) {
        const double x = (origin.x() + s.to_px_x(t.x)) * dpr;
        const double y = (origin.y() + s.to_px_y(t.y)) * dpr;
        const long w = std::lround(std::ceil(t.width * s.px_per_unit_x() * dpr - 1e-6));
        const long h = std::lround(std::ceil(t.height * s.px_per_unit_y() * dpr - 1e-6));
        out << "ruler\t" << side << '\t' << escaped_field(t.text) << '\t' << std::lround(x) << '\t'
            << std::lround(y) << '\t' << w << '\t' << h << '\n';
    }
}

}  // namespace

void print_ruler_lines(std::ostream& out, MainWindow& window) {
    // The pictures' places under the menu bar, as the window (shown or rendered) lays
    // them out.
    if (QLayout* layout = static_cast<QWidget&>(window).layout()) layout->activate();
    print_lines(out, "left", window, window.picture(5), window.painter().left_ruler_texts());
    print_lines(out, "top", window, window.picture(3), window.painter().top_ruler_texts());
}

}  // namespace mirelt
