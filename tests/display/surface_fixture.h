#pragma once

// Image surfaces of fixed pixel sizes, large enough that every user
// unit of the map layouts covers at least one pixel, so single cells can be probed.

#include <algorithm>
#include <cstdint>
#include <ostream>

#include "display/image_surface.h"
#include "tests/display/test_controls.h"

namespace mirelt::test {

using FixedControls = TestControls<ImageSurface>;

// Controls on image surfaces of fixed pixel sizes, text boxes empty.
inline FixedControls fixed_controls() {
    return FixedControls({ImageSurface(2112, 2100, kBlack), ImageSurface(400, 200, kWhite),
                          ImageSurface(2120, 100, kTeal), ImageSurface(400, 200, kWhite),
                          ImageSurface(200, 2100, kTeal), ImageSurface(400, 50, kTeal),
                          ImageSurface(100, 200, kTeal)});
}

// Colour of the pixel that user coordinate (x, y) maps to.
inline Rgb color_at(const ImageSurface& s, double x, double y) {
    const QRgb p = s.image().pixel(s.to_px_x(x), s.to_px_y(y));
    return Rgb{static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
               static_cast<std::uint8_t>(qBlue(p))};
}

// Whether any pixel of the user rectangle [x1, x2) x [y1, y2) has the colour.
inline bool any_pixel(const ImageSurface& s, double x1, double y1, double x2, double y2,
                      Rgb color) {
    const QRgb want = qRgb(color.r, color.g, color.b);
    for (int y = std::max(s.to_px_y(y1), 0); y < std::min(s.to_px_y(y2), s.height_px()); ++y) {
        for (int x = std::max(s.to_px_x(x1), 0); x < std::min(s.to_px_x(x2), s.width_px()); ++x) {
            if ((s.image().pixel(x, y) & 0xffffff) == (want & 0xffffff)) return true;
        }
    }
    return false;
}

}  // namespace mirelt::test

namespace mirelt {
inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}
}  // namespace mirelt
