#include "display/map_lens.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "display/colors.h"
#include "display/map_cells.h"

namespace mirelt {

namespace {

QColor qcolor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

// Cells in a row and the pitch of rows, in user units, for each layout.
struct Pitch {
    int per_row;
    double row_height;
};

Pitch pitch_of(bool large_map) {
    return large_map ? Pitch{512, 8} : Pitch{32, 5};
}

}  // namespace

MapLens::MapLens(const AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName("MapLens");
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    hide();
}

void MapLens::look_at(double x, double y, double map_px_per_unit) {
    centre_x_ = x;
    centre_y_ = y;
    // The large map's cell is 2 units wide and high, the small map's 3 by 2.
    scale_ = std::max(kMinCell / 2.0, 2.0 * map_px_per_unit);
    update();
}

void MapLens::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const bool large = state_.map.large_map;
    const double half = kSize / 2.0 / scale_;
    const double left = centre_x_ - half, top = centre_y_ - half;
    const auto to_lens = [&](const CellBox& b) {
        return QRectF((b.x1 - left) * scale_, (b.y1 - top) * scale_, (b.x2 - b.x1) * scale_,
                      (b.y2 - b.y1) * scale_);
    };

    // The rows and columns that the lens can show, then every cell among them.
    const Pitch pitch = pitch_of(large);
    const auto first = cluster_at(large, std::max(0.0, left), std::max(0.0, top));
    const auto last =
        cluster_at(large, std::max(0.0, centre_x_ + half), std::max(0.0, centre_y_ + half));
    const std::int64_t end = std::int64_t{state_.drive.total_clusters} + 2;
    if (first && last) {
        const std::int64_t row0 = *first / pitch.per_row, row1 = *last / pitch.per_row;
        const std::int64_t col0 = *first % pitch.per_row, col1 = *last % pitch.per_row;
        for (std::int64_t row = row0; row <= row1; ++row) {
            for (std::int64_t col = col0; col <= col1; ++col) {
                const std::int64_t mp = row * pitch.per_row + col;
                if (mp > INT32_MAX) continue;
                const auto cluster = static_cast<std::int32_t>(mp);
                const QRectF cell = to_lens(cell_box(large, cluster));
                if (const auto np = state_.owners.painted_np(cluster)) {
                    p.fillRect(cell, qcolor(path_color(*np)));
                } else if (mp >= end) {
                    p.fillRect(cell.adjusted(0, -2 * scale_, 0, (pitch.row_height - 4) * scale_),
                               qcolor(kTeal));
                }
                p.setPen(QColor(70, 70, 70));
                p.drawRect(cell);
            }
        }
        if (!outlined_.empty()) {
            p.setPen(QPen(Qt::white, 2));
            for (const std::int32_t c : outlined_) {
                if (c < *first || c > *last) continue;
                p.drawRect(to_lens(cell_box(large, c)).adjusted(-1, -1, 1, 1));
            }
        }
    }
    // The cell looked at, ringed outside its own pixels, and the lens's edge.
    if (const auto here = cluster_at(large, centre_x_, centre_y_)) {
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(to_lens(cell_box(large, *here)).adjusted(-2, -2, 2, 2));
    }
    p.setPen(QPen(QColor(192, 192, 192), 2));
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

}  // namespace mirelt
