#include "display/picture_box.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "display/window_layout.h"

namespace mirelt {

double screen_twips_per_pixel(const QWidget* widget) {
    const QScreen* screen =
        widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

PictureBox::PictureBox(Rgb background, BorderStyle border, QWidget* parent, double twips_per_pixel)
    : QWidget(parent),
      border_(border),
      surface_(1, 1, background,
               twips_per_pixel > 0 ? twips_per_pixel : screen_twips_per_pixel(parent)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    surface_.set_on_change([this] { update(); });
}

void PictureBox::set_geometry_twips(int left, int top, int width, int height) {
    const double tpp = surface_.twips_per_pixel();
    const int w = std::max(twips_to_pixels(width, tpp), 1);
    const int h = std::max(twips_to_pixels(height, tpp), 1);
    setGeometry(twips_to_pixels(left, tpp), twips_to_pixels(top, tpp), w, h);
    // A hidden widget gets its resize event only when shown; drawing before that (the
    // startup's clear_figures) must already land on a surface of the final size.
    surface_.set_device_pixel_ratio(devicePixelRatioF());
    surface_.resize(w - 2 * border_px(), h - 2 * border_px());
}

void PictureBox::resizeEvent(QResizeEvent*) {
    surface_.set_device_pixel_ratio(devicePixelRatioF());
    surface_.resize(width() - 2 * border_px(), height() - 2 * border_px());
}

void PictureBox::paintEvent(QPaintEvent*) {
    // Moved to a screen of another scale: what is drawn so far follows.
    surface_.set_device_pixel_ratio(devicePixelRatioF());
    surface_.mark_shown();
    QPainter p(this);
    const int b = border_px();
    if (b > 0) {
        p.setPen(Qt::black);
        p.drawRect(0, 0, width() - 1, height() - 1);
    }
    p.drawImage(b, b, surface_.image());  // at its logical size, device pixel for pixel
    if (overlay_) {
        p.translate(b, b);
        p.setClipRect(0, 0, surface_.width_px(), surface_.height_px());
        overlay_(p);
    }
}

}  // namespace mirelt
