#include "display/map_lens.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "display/colors.h"
#include "display/map_geometry.h"

namespace mirelt {

namespace {

QColor qcolor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

// Units from one row's top to the next's (the gap after a band aside).
double row_pitch(const MapGeometry& g) {
    return g.large() ? 8 : 5;
}

}  // namespace

MapLens::MapLens(const AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName("MapLens");
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
}

void MapLens::look_at(std::int32_t cluster, double map_px_per_unit_x, double map_px_per_unit_y,
                      double device_pixel_ratio) {
    const MapGeometry g(state_.map.large_map);
    const UnitBox cell = g.cell(cluster);
    centre_ = cluster;
    centre_x_ = static_cast<double>(cell.x1 + cell.x2) / 2;
    centre_y_ = static_cast<double>(cell.y1 + cell.y2) / 2;
    // Logical pixels per unit that make a side of `units` at least kMinCell device pixels.
    const double dpr = device_pixel_ratio > 0 ? device_pixel_ratio : 1;
    const auto least = [dpr](double units) { return kMinCell / dpr / units; };
    const auto width = static_cast<double>(g.cell_width());
    const auto height = static_cast<double>(MapGeometry::kCellHeight);
    if (map_px_per_unit_y * row_pitch(g) >= 1) {
        // Every row has a pixel row of its own: magnify the map as it is.
        const double m =
            std::max({2.0, least(width) / map_px_per_unit_x, least(height) / map_px_per_unit_y});
        scale_x_ = m * map_px_per_unit_x;
        scale_y_ = m * map_px_per_unit_y;
    } else {
        // Rows share pixel rows: draw the cells around the cluster as squares.
        scale_x_ = scale_y_ = std::max({2.0 * map_px_per_unit_x, least(width), least(height)});
    }
    update();
}

QPointF MapLens::to_lens(double x, double y) const {
    return {kSize / 2.0 + (x - centre_x_) * scale_x_, kSize / 2.0 + (y - centre_y_) * scale_y_};
}

void MapLens::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(kGap));
    const MapGeometry g(state_.map.large_map);
    const double dpr = devicePixelRatioF();
    const auto box = [&](const UnitBox& u) {
        const QPointF a = to_lens(static_cast<double>(u.x1), static_cast<double>(u.y1));
        const QPointF b = to_lens(static_cast<double>(u.x2), static_cast<double>(u.y2));
        return QRectF(a, b);
    };

    // The rows and columns in view, then every cell among them; each cell one device
    // pixel short on its right and bottom, so the gap colour parts neighbours.
    const double half_x = kSize / 2.0 / scale_x_, half_y = kSize / 2.0 / scale_y_;
    const std::int64_t per_row = g.per_row();
    const std::int64_t centre_row = centre_ / per_row;
    const auto rows_away = static_cast<std::int64_t>(half_y / row_pitch(g)) + 2;
    const std::int64_t end = std::int64_t{state_.drive.total_clusters} + 2;
    const QColor marker = qcolor(kTeal);
    for (std::int64_t row = std::max<std::int64_t>(0, centre_row - rows_away);
         row <= centre_row + rows_away; ++row) {
        for (std::int64_t col = 0; col < per_row; ++col) {
            const std::int64_t mp = row * per_row + col;
            if (mp > std::numeric_limits<std::int32_t>::max()) break;
            const UnitBox u = g.cell(mp);
            if (std::abs(static_cast<double>(u.x1) - centre_x_) > half_x + 4) continue;
            const QRectF cell = box(u).adjusted(0, 0, -1 / dpr, -1 / dpr);
            if (const auto np = state_.owners.painted_np(static_cast<std::int32_t>(mp))) {
                p.fillRect(cell, qcolor(path_color(*np)));
            } else if (mp >= end) {
                p.fillRect(cell, marker);
            } else {
                p.fillRect(cell, Qt::black);
            }
        }
    }
    if (outlined_ && outlined_generation_ == state_.owners.generation() &&
        *outlined_ < state_.owners.entry_count()) {
        p.setPen(QPen(Qt::white, 2));
        // Only the clusters of the rows in view.
        const std::int64_t from_cluster =
            std::max<std::int64_t>(0, centre_row - rows_away) * per_row;
        const std::int64_t to_cluster = (centre_row + rows_away + 1) * per_row - 1;
        const ChainView chain = state_.owners.chain(*outlined_);
        for (std::size_t r = 0; r < chain.run_count(); ++r) {
            const ClusterRun run = chain.run(r);
            const std::int64_t to = std::min<std::int64_t>(run.last(), to_cluster);
            for (std::int64_t c = std::max<std::int64_t>(run.first, from_cluster); c <= to; ++c)
                p.drawRect(box(g.cell(c)).adjusted(-1, -1, 1, 1));
        }
    }
    // The cell looked at, ringed outside its own pixels, and the lens's edge.
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(box(g.cell(centre_)).adjusted(-2, -2, 2, 2));
    p.setPen(QPen(QColor(192, 192, 192), 2));
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

}  // namespace mirelt
