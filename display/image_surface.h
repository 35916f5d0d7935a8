#pragma once

// A drawing surface backed by a QImage of its own pixel size. Every operation maps
// user coordinates to pixels through the same function, so a box's edges and a line
// drawn at the same coordinate land on the same pixels. What is drawn is always
// kept in the image, whatever the persistent flag says, so nothing is lost when the
// widget showing it is covered.

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "display/surface.h"

namespace mirelt {

class ImageSurface : public Surface {
  public:
    // twips_per_pixel: 15 at 96 DPI; it also sets the image's DPI, so point sizes
    // render as they would on that screen.
    ImageSurface(int width_px, int height_px, Rgb background, double twips_per_pixel = 15.0);

    // Keeps the drawn pixels that still fit and the user scale.
    void resize(int width_px, int height_px);
    // Device pixels per pixel of the screen it shows on: the image holds that many
    // more, text is rendered at that resolution, and every other drawing covers the
    // device pixels of the pixels it would cover at 1. Sizes and coordinates stay
    // logical. What is drawn so far is scaled along.
    void set_device_pixel_ratio(double ratio);
    double device_pixel_ratio() const { return dpr_; }
    Rgb background() const { return background_; }
    double twips_per_pixel() const { return twips_per_pixel_; }
    // The image in device pixels (its device pixel ratio set). A copy made of it shares
    // its pixels, so they are checked again before the next cell is painted.
    const QImage& image() const {
        pixels_may_be_shared_ = true;
        return image_;
    }
    // The image at its logical size, as a picture file holds it.
    QImage logical_image() const;
    int width_px() const { return width_; }
    int height_px() const { return height_; }

    // Called after something is drawn, once until mark_shown (a widget schedules its
    // repaint from it, and a load draws hundreds of thousands of cells between two).
    void set_on_change(std::function<void()> on_change) {
        on_change_ = std::move(on_change);
        change_told_ = false;
    }
    // What is drawn so far is on the screen: the next drawing tells on_change again.
    void mark_shown() { change_told_ = false; }

    // Pixel column and row of a user coordinate.
    int to_px_x(double x) const;
    int to_px_y(double y) const;
    // The user coordinate at a pixel position (fractions allowed: 0.5 is a pixel's centre).
    double to_user_x(double px) const { return px / px_per_unit_x_ + origin_x_; }
    double to_user_y(double py) const { return py / px_per_unit_y_ + origin_y_; }
    double px_per_unit_x() const override { return px_per_unit_x_; }
    double px_per_unit_y() const override { return px_per_unit_y_; }

    // Changes whenever the mapping from user units to pixels, or from pixels to device
    // pixels, may have: a painter that maps a grid of boxes once (through to_px_x and
    // to_px_y, then device_columns and device_rows) maps it again then.
    unsigned mapping_generation() const { return mapping_generation_; }

    // The device pixels that logical pixels first to last (inclusive) cover, clipped to
    // the image: count 0 when none. Spans of a grid of cells, mapped once, let each cell
    // be painted without any arithmetic on coordinates.
    struct PixelSpan {
        int first = 0;
        int count = 0;
    };
    PixelSpan device_columns(int first, int last) const;
    PixelSpan device_rows(int first, int last) const;
    // Fills the device pixels of the spans: with the spans of pixels x1 to x2 and y1 to y2
    // (those that fill_box's edges map to), what fill_box fills.
    void fill_spans(PixelSpan columns, PixelSpan rows, QRgb value) {
        QRgb* row =
            cell_pixels() + static_cast<qsizetype>(rows.first) * row_pixels_ + columns.first;
        if (rows.count == 1 && columns.count <= 4) [[likely]] {
            // A map's cell at the usual scales: a few pixels of one row, without a loop.
            switch (columns.count) {
                case 4:
                    row[3] = value;
                    [[fallthrough]];
                case 3:
                    row[2] = value;
                    [[fallthrough]];
                case 2:
                    row[1] = value;
                    [[fallthrough]];
                case 1:
                    row[0] = value;
                    break;
                default:
                    break;
            }
        } else {
            for (int r = 0; r < rows.count; ++r, row += row_pixels_)
                std::fill_n(row, columns.count, value);
        }
        changed();
    }

    void set_scale(double x1, double y1, double x2, double y2) override;
    void clear() override;
    void line(double x1, double y1, double x2, double y2, Rgb color) override;
    void fill_box(double x1, double y1, double x2, double y2, Rgb color) override;
    void set_text_pos(double x, double y) override;
    double text_x() const override { return text_x_; }
    double text_y() const override { return text_y_; }
    void print(const std::string& text) override;
    void set_fore_color(Rgb color) override { fore_ = color; }
    Rgb fore_color() const { return fore_; }
    void set_font_size(double points) override;
    double text_width(const std::string& text) override;
    double text_height() override { return line_metrics().height / px_per_unit_y_; }
    double font_size() const { return font_.pointSizeF(); }
    const QFont& font() const { return font_; }
    // Prints from now on in the face of the window's text boxes (japanese_ui_font_family),
    // smoothed and hinted as they are, each digit and each blank that pads a number in
    // front in a cell of one width, so right-aligned counts line up as in a fixed pitch.
    void use_box_face();
    // Where the ink of each kept printed text lies, in logical pixels of the surface, in
    // the order of printed(); empty for a text of blanks.
    const std::deque<QRectF>& printed_ink() const { return printed_ink_; }
    // The last texts printed since the last clear, in order (what a tool reports of a
    // surface). Only the last kKeptTexts are kept: a repaint needs only the image, and a
    // map of many header records prints its rulers again for each.
    static constexpr std::size_t kKeptTexts = 64;
    const std::deque<std::string>& printed() const { return printed_; }

    void set_persistent(bool on) override { persistent_ = on; }
    bool persistent() const override { return persistent_; }

  private:
    void fill_px(int x1, int y1, int x2, int y2, Rgb color);  // logical, inclusive, clipped
    struct LineMetrics {
        double ascent = 0, height = 0;
        double figure = 0;  // the cell of a digit or blank in the box face, device-aligned
    };
    // A text cut into what is drawn at one place: runs of other characters at their own
    // advance, and each digit centred in its cell; offsets in logical pixels.
    struct Piece {
        QString text;
        double x = 0;
    };
    std::vector<Piece> pieces(const QString& text, const QFontMetricsF& metrics, double figure,
                              double* width) const;
    struct MeasuredFont {
        double points;
        int dots_per_meter;
        double ratio;
        LineMetrics metrics;
    };
    static constexpr std::size_t kMeasuredFonts = 8;
    LineMetrics line_metrics();
    QRgb* pixels();
    QRgb* cell_pixels() {
        return pixels_ != nullptr && !pixels_may_be_shared_ ? pixels_ : pixels();
    }
    void changed() {
        if (change_told_ || !on_change_) return;
        change_told_ = true;
        on_change_();
    }

    QImage image_;
    int width_ = 1, height_ = 1;  // logical pixels
    double dpr_ = 1;
    // image_'s pixels as last fetched; a copy made of the image shares them until either
    // is written, so they are fetched again once the image does not hold them alone.
    QRgb* pixels_ = nullptr;
    qsizetype row_pixels_ = 0;
    // The image has been handed out since pixels_ was checked: only a copy of it can
    // share its pixels, and only image() and logical_image() give it out.
    mutable bool pixels_may_be_shared_ = true;
    bool change_told_ = false;
    unsigned mapping_generation_ = 0;
    Rgb background_;
    double twips_per_pixel_;
    // User origin and pixels per user unit.
    double origin_x_ = 0, origin_y_ = 0;
    double px_per_unit_x_ = 1, px_per_unit_y_ = 1;
    // The scale as set, reapplied when the surface is resized.
    double scale_x1_ = 0, scale_y1_ = 0, scale_x2_ = 0, scale_y2_ = 0;
    bool user_scale_ = false;

    double text_x_ = 0, text_y_ = 0;
    Rgb fore_ = kBlack;
    QFont font_;
    bool figure_cells_ = false;
    bool persistent_ = false;
    std::deque<std::string> printed_;
    std::deque<QRectF> printed_ink_;
    std::vector<MeasuredFont> measured_fonts_;
    std::function<void()> on_change_;
};

// The family the rulers print in: a fixed-pitch Japanese Gothic the system has, so
// labels padded with blanks line up.
QString japanese_font_family();
// The family of the window's controls: the proportional Gothic that Japanese dialogs
// use, so the boxes' labels and figures fit their widths.
QString japanese_ui_font_family();

}  // namespace mirelt
