#include "display/image_surface.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mirelt {

namespace {

QRgb to_qrgb(Rgb c) {
    return qRgb(c.r, c.g, c.b);
}

// Absorbs the error of user-unit arithmetic (e.g. 3 * 824 / 128) so that a coordinate
// landing exactly on a pixel boundary does not fall one pixel short.
constexpr double kEdgeSlack = 1e-7;

}  // namespace

QString japanese_font_family() {
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* name : {"IPAGothic", "IPAPGothic", "Noto Sans CJK JP", "Noto Sans JP",
                                 "VL Gothic", "TakaoGothic"}) {
            if (installed.contains(QString::fromLatin1(name))) return QString::fromLatin1(name);
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QString japanese_ui_font_family() {
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* name : {"IPAPGothic", "Noto Sans CJK JP", "Noto Sans JP"}) {
            if (installed.contains(QString::fromLatin1(name))) return QString::fromLatin1(name);
        }
        return japanese_font_family();
    }();
    return family;
}

ImageSurface::ImageSurface(int width_px, int height_px, Rgb background, double twips_per_pixel)
    : image_(std::max(width_px, 1), std::max(height_px, 1), QImage::Format_RGB32),
      width_(image_.width()),
      height_(image_.height()),
      background_(background),
      twips_per_pixel_(twips_per_pixel),
      font_(japanese_font_family()) {
    const int dots_per_meter = static_cast<int>(std::lround(1440.0 / twips_per_pixel / 0.0254));
    image_.setDotsPerMeterX(dots_per_meter);
    image_.setDotsPerMeterY(dots_per_meter);
    image_.fill(to_qrgb(background_));
    font_.setPointSizeF(8);
    // Crisp glyphs in exactly the foreground colour, as picture controls print them;
    // small ruler labels also read better without grey fringes.
    font_.setStyleStrategy(QFont::NoAntialias);
    px_per_unit_x_ = px_per_unit_y_ = 1.0 / twips_per_pixel_;
}

namespace {

int device_px(int logical, double dpr) {
    return std::max(static_cast<int>(std::ceil(logical * dpr - 1e-9)), 1);
}

}  // namespace

void ImageSurface::resize(int width_px, int height_px) {
    width_px = std::max(width_px, 1);
    height_px = std::max(height_px, 1);
    if (width_px == width_ && height_px == height_) return;
    QImage bigger(device_px(width_px, dpr_), device_px(height_px, dpr_), QImage::Format_RGB32);
    bigger.setDotsPerMeterX(image_.dotsPerMeterX());
    bigger.setDotsPerMeterY(image_.dotsPerMeterY());
    bigger.fill(to_qrgb(background_));
    bigger.setDevicePixelRatio(dpr_);
    {
        QPainter p(&bigger);
        p.drawImage(0, 0, image_);
    }
    image_ = std::move(bigger);
    width_ = width_px;
    height_ = height_px;
    pixels_ = nullptr;  // the new pixels may lie where freed ones did
    ++mapping_generation_;
    if (user_scale_) set_scale(scale_x1_, scale_y1_, scale_x2_, scale_y2_);
    changed();
}

void ImageSurface::set_device_pixel_ratio(double ratio) {
    if (!(ratio > 0) || ratio == dpr_) return;
    QImage scaled = image_.scaled(device_px(width_, ratio), device_px(height_, ratio),
                                  Qt::IgnoreAspectRatio, Qt::FastTransformation);
    scaled.setDevicePixelRatio(ratio);
    image_ = std::move(scaled);
    pixels_ = nullptr;
    dpr_ = ratio;
    ++mapping_generation_;
    changed();
}

QImage ImageSurface::logical_image() const {
    pixels_may_be_shared_ = true;
    if (dpr_ == 1) return image_;
    QImage logical = image_.scaled(width_, height_, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    logical.setDevicePixelRatio(1);
    return logical;
}

namespace {

// Floor to int, far from every surface clamped to a value that still clips: std::floor
// is a library call without SSE4.1, and a load maps four coordinates per cell.
int floor_px(double v) {
    constexpr double kFar = 1 << 30;
    if (!(v > -kFar)) return -(1 << 30);  // also NaN
    if (v > kFar) return 1 << 30;
    const int i = static_cast<int>(v);
    return i - (v < i ? 1 : 0);
}

}  // namespace

int ImageSurface::to_px_x(double x) const {
    return floor_px((x - origin_x_) * px_per_unit_x_ + kEdgeSlack);
}

int ImageSurface::to_px_y(double y) const {
    return floor_px((y - origin_y_) * px_per_unit_y_ + kEdgeSlack);
}

void ImageSurface::set_scale(double x1, double y1, double x2, double y2) {
    // A scale without extent maps nothing anywhere; keep the previous one.
    if (x1 == x2 || y1 == y2) return;
    scale_x1_ = x1;
    scale_y1_ = y1;
    scale_x2_ = x2;
    scale_y2_ = y2;
    user_scale_ = true;
    ++mapping_generation_;
    origin_x_ = x1;
    origin_y_ = y1;
    px_per_unit_x_ = width_ / (x2 - x1);
    px_per_unit_y_ = height_ / (y2 - y1);
}

void ImageSurface::clear() {
    image_.fill(to_qrgb(background_));
    text_x_ = 0;
    text_y_ = 0;
    printed_.clear();
    printed_ink_.clear();
    changed();
}

namespace {

// Logical pixels first to last clipped to [0, size), then the device pixels they cover
// within [0, device_size).
ImageSurface::PixelSpan device_span(int first, int last, int size, int device_size, double dpr) {
    first = std::max(first, 0);
    last = std::min(last, size - 1);
    if (first > last) return {};
    if (dpr != 1) {
        first = static_cast<int>(std::floor(first * dpr));
        last = std::min(device_px(last + 1, dpr), device_size) - 1;
    }
    return {first, last - first + 1};
}

}  // namespace

void ImageSurface::fill_px(int x1, int y1, int x2, int y2, Rgb color) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const PixelSpan columns = device_columns(x1, x2), rows = device_rows(y1, y2);
    if (columns.count == 0 || rows.count == 0) return;
    QRgb* row = pixels() + static_cast<qsizetype>(rows.first) * row_pixels_ + columns.first;
    for (int r = 0; r < rows.count; ++r, row += row_pixels_)
        std::fill_n(row, columns.count, to_qrgb(color));
}

ImageSurface::PixelSpan ImageSurface::device_columns(int first, int last) const {
    return device_span(first, last, width_, image_.width(), dpr_);
}

ImageSurface::PixelSpan ImageSurface::device_rows(int first, int last) const {
    return device_span(first, last, height_, image_.height(), dpr_);
}

QRgb* ImageSurface::pixels() {
    // A map paints hundreds of thousands of cells: ask the image for its pixels (which
    // detaches it from any copy) only when it no longer holds them alone or has other ones.
    if (!image_.isDetached() || image_.constBits() != reinterpret_cast<const uchar*>(pixels_)) {
        pixels_ = reinterpret_cast<QRgb*>(image_.bits());
        row_pixels_ = image_.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
    }
    pixels_may_be_shared_ = false;
    return pixels_;
}

void ImageSurface::fill_box(double x1, double y1, double x2, double y2, Rgb color) {
    if (std::isnan(x1 + y1 + x2 + y2)) return;  // no place on any surface
    fill_px(to_px_x(x1), to_px_y(y1), to_px_x(x2), to_px_y(y2), color);
    changed();
}

namespace {

// Liang-Barsky: shortens the segment (in pixel units) to the part inside [lo, hi] on
// both axes; false when nothing is left. Keeps a far-off line from walking billions of
// pixels outside the surface.
bool clip_segment(double& x1, double& y1, double& x2, double& y2, double lo_x, double lo_y,
                  double hi_x, double hi_y) {
    double t0 = 0, t1 = 1;
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - lo_x, hi_x - x1, y1 - lo_y, hi_y - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) return false;
    }
    const double ox = x1, oy = y1;
    x1 = ox + t0 * dx;
    y1 = oy + t0 * dy;
    x2 = ox + t1 * dx;
    y2 = oy + t1 * dy;
    return true;
}

}  // namespace

void ImageSurface::line(double x1, double y1, double x2, double y2, Rgb color) {
    if (std::isnan(x1 + y1 + x2 + y2)) return;
    int px1 = to_px_x(x1), py1 = to_px_y(y1);
    int px2 = to_px_x(x2), py2 = to_px_y(y2);
    if (px1 == px2 || py1 == py2) {
        fill_px(px1, py1, px2, py2, color);
        changed();
        return;
    }
    const int w = width_, h = height_;
    const auto outside = [&](int x, int y) { return x < 0 || y < 0 || x >= w || y >= h; };
    if (outside(px1, py1) || outside(px2, py2)) {
        // Clip in pixel units with a margin, so the part on the surface keeps its slope.
        double fx1 = (x1 - origin_x_) * px_per_unit_x_, fy1 = (y1 - origin_y_) * px_per_unit_y_;
        double fx2 = (x2 - origin_x_) * px_per_unit_x_, fy2 = (y2 - origin_y_) * px_per_unit_y_;
        if (!std::isfinite(fx1 + fy1 + fx2 + fy2) ||
            !clip_segment(fx1, fy1, fx2, fy2, -2, -2, w + 2, h + 2)) {
            return;
        }
        px1 = floor_px(fx1 + kEdgeSlack);
        py1 = floor_px(fy1 + kEdgeSlack);
        px2 = floor_px(fx2 + kEdgeSlack);
        py2 = floor_px(fy2 + kEdgeSlack);
    }
    // Bresenham over the mapped end points, so the ends match fill_box's edges.
    const int dx = std::abs(px2 - px1), sx = px1 < px2 ? 1 : -1;
    const int dy = -std::abs(py2 - py1), sy = py1 < py2 ? 1 : -1;
    int err = dx + dy;
    const QRgb value = to_qrgb(color);
    for (;;) {
        if (!outside(px1, py1)) {
            if (dpr_ == 1)
                pixels()[static_cast<qsizetype>(py1) * row_pixels_ + px1] = value;
            else
                fill_px(px1, py1, px1, py1, color);
        }
        if (px1 == px2 && py1 == py2) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            px1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            py1 += sy;
        }
    }
    changed();
}

void ImageSurface::set_text_pos(double x, double y) {
    text_x_ = x;
    text_y_ = y;
}

ImageSurface::LineMetrics ImageSurface::line_metrics() {
    // Measuring resolves the font for the image's resolution, which costs far more than
    // printing a short text, and a load prints its rulers and tables in a few sizes again
    // and again: each size at each resolution is measured once. Only the size of the
    // surface's font ever changes.
    const int dpm = image_.dotsPerMeterY();
    const double dpr = image_.devicePixelRatio();
    const double points = font_.pointSizeF();
    for (const MeasuredFont& m : measured_fonts_) {
        if (m.points == points && m.dots_per_meter == dpm && m.ratio == dpr) return m.metrics;
    }
    const QFontMetricsF metrics(font_, &image_);
    LineMetrics m{metrics.ascent(), metrics.height()};
    if (figure_cells_) {
        double widest = 0;
        for (char digit = '0'; digit <= '9'; ++digit)
            widest = std::max(widest, metrics.horizontalAdvance(QChar(digit)));
        m.figure = std::ceil(widest * dpr - 1e-9) / dpr;
    }
    if (measured_fonts_.size() == kMeasuredFonts) measured_fonts_.erase(measured_fonts_.begin());
    measured_fonts_.push_back({points, dpm, dpr, m});
    return m;
}

std::vector<ImageSurface::Piece> ImageSurface::pieces(const QString& text,
                                                      const QFontMetricsF& metrics, double figure,
                                                      double* width) const {
    std::vector<Piece> out;
    if (!figure_cells_) {
        out.push_back({text, 0});
        *width = metrics.horizontalAdvance(text);
        return out;
    }
    // Offsets on whole device pixels, so that every digit is drawn alike.
    const double dpr = image_.devicePixelRatio();
    const auto aligned = [dpr](double px) { return std::round(px * dpr) / dpr; };
    double x = 0;
    QString run;
    const auto end_run = [&] {
        if (run.isEmpty()) return;
        out.push_back({run, x});
        x += aligned(metrics.horizontalAdvance(run));
        run.clear();
    };
    const auto is_digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    // Blanks that pad a number in front take a digit's cell ("   300"); others
    // (" N = 0", "平均 = 0.940") their own.
    qsizetype padding_end = 0;
    while (padding_end < text.size() && text[padding_end] == QLatin1Char(' ')) ++padding_end;
    if (padding_end == text.size() || !is_digit(text[padding_end])) padding_end = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool digit = is_digit(c);
        const bool padding = i < padding_end;
        if (!digit && !padding) {
            run += c;
            continue;
        }
        end_run();
        if (digit)
            out.push_back({QString(c), x + aligned((figure - metrics.horizontalAdvance(c)) / 2)});
        x += figure;
    }
    end_run();
    *width = x;
    return out;
}

void ImageSurface::print(const std::string& text) {
    const LineMetrics metrics = line_metrics();
    const QString shown = QString::fromStdString(text);
    const QFontMetricsF font_metrics(font_, &image_);
    double width = 0;
    // The box face's ideographs fill its line from the top: a pixel above keeps them off
    // a grid line drawn at the text's own position, as a box's border keeps off its text.
    const double leading = figure_cells_ ? 1 : 0;
    const QPointF origin(to_px_x(text_x_), to_px_y(text_y_) + leading + metrics.ascent);
    QRectF ink;
    {
        QPainter p(&image_);
        p.setFont(font_);
        p.setPen(QColor(fore_.r, fore_.g, fore_.b));
        for (const Piece& piece : pieces(shown, font_metrics, metrics.figure, &width)) {
            const QPointF at = origin + QPointF(piece.x, 0);
            p.drawText(at, piece.text);
            const QRectF glyphs = font_metrics.tightBoundingRect(piece.text);
            if (!glyphs.isEmpty()) ink |= glyphs.translated(at);
        }
    }
    if (printed_.size() == kKeptTexts) {
        printed_.pop_front();
        printed_ink_.pop_front();
    }
    printed_.push_back(text);
    printed_ink_.push_back(ink);
    text_x_ = user_scale_ ? scale_x1_ : 0;
    text_y_ += metrics.height / px_per_unit_y_;
    changed();
}

double ImageSurface::text_width(const std::string& text) {
    const QFontMetricsF metrics(font_, &image_);
    double width = 0;
    pieces(QString::fromStdString(text), metrics, line_metrics().figure, &width);
    return width / px_per_unit_x_;
}

void ImageSurface::use_box_face() {
    const double points = font_.pointSizeF();
    font_ = QFont(japanese_ui_font_family());
    font_.setPointSizeF(points);
    font_.setStyleStrategy(
        QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    font_.setHintingPreference(QFont::PreferFullHinting);
    figure_cells_ = true;
    measured_fonts_.clear();
}

void ImageSurface::set_font_size(double points) {
    if (points > 0) font_.setPointSizeF(points);
}

}  // namespace mirelt
