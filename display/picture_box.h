#pragma once

// A picture control: a widget showing its own ImageSurface, placed and sized in twips
// by its owner. The surface fills the area inside the border.

#include <QPainter>
#include <QWidget>
#include <functional>

#include "display/image_surface.h"

namespace mirelt {

enum class BorderStyle { none, flat_single };

class PictureBox : public QWidget {
    Q_OBJECT
  public:
    // twips_per_pixel 0 takes the screen's logical DPI (15 at 96 DPI).
    explicit PictureBox(Rgb background, BorderStyle border = BorderStyle::none,
                        QWidget* parent = nullptr, double twips_per_pixel = 0);

    ImageSurface& surface() { return surface_; }
    const ImageSurface& surface() const { return surface_; }
    BorderStyle border() const { return border_; }
    double twips_per_pixel() const { return surface_.twips_per_pixel(); }

    void set_geometry_twips(int left, int top, int width, int height);

    // Drawn over the surface's image at every repaint, in the surface's pixels, and never
    // into the image itself (so neither the persistent picture nor an export holds it).
    void set_overlay(std::function<void(QPainter&)> overlay) { overlay_ = std::move(overlay); }
    // The surface pixel under a point of the widget (the border taken off).
    QPointF surface_point(QPointF widget_point) const {
        return widget_point - QPointF(border_px(), border_px());
    }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    int border_px() const { return border_ == BorderStyle::flat_single ? 1 : 0; }

    BorderStyle border_;
    ImageSurface surface_;
    std::function<void(QPainter&)> overlay_;
};

// Twips per pixel of the screen a widget is on (of the primary screen without one).
double screen_twips_per_pixel(const QWidget* widget = nullptr);

}  // namespace mirelt
