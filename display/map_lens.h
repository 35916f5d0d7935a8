#pragma once

// The magnifier beside the pointer: the map around a cluster drawn anew from the owner
// index, not from the map's pixels, so cells that share a pixel on the map stand apart.
// Where each row of the map has pixels of its own, the lens magnifies the map as it is,
// equally across and down, until its smallest cell is at least 6 by 6 device pixels;
// where a pixel row holds several rows, it draws the rows around the cluster with cells
// of at least 6 by 6 device pixels instead. Gaps between cells are grey, a colour no
// cell has, so nothing looks free that is not.

#include <QWidget>
#include <cstdint>
#include <optional>

#include "mapdata/state.h"

namespace mirelt {

class MapLens : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSize = 220;         // logical pixels, square
    static constexpr double kMinCell = 6;     // device pixels of the smallest cell's side
    static constexpr QRgb kGap = 0xFF505050;  // between cells and rows

    MapLens(const AppState& state, QWidget* parent);

    // Centres the lens on a cluster's cell; the map's own scale (logical pixels per unit
    // across and down) and the device pixel ratio set the magnification.
    void look_at(std::int32_t cluster, double map_px_per_unit_x, double map_px_per_unit_y,
                 double device_pixel_ratio);
    // The entry whose chain is outlined on the map, outlined in the lens too; it is
    // looked up at each paint, so a chain that grows or a new load is never read stale.
    void set_outlined(std::optional<std::size_t> entry) {
        outlined_ = entry;
        outlined_generation_ = state_.owners.generation();
    }

    std::int32_t centre_cluster() const { return centre_; }
    // Logical pixels of the lens per unit of the map, across and down.
    double px_per_unit_x() const { return scale_x_; }
    double px_per_unit_y() const { return scale_y_; }
    // Where a point of the map (user units) lies in the lens, in logical pixels.
    QPointF to_lens(double x, double y) const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const AppState& state_;
    std::int32_t centre_ = 0;
    double centre_x_ = 0, centre_y_ = 0;
    double scale_x_ = 3, scale_y_ = 3;
    std::optional<std::size_t> outlined_;
    std::uint64_t outlined_generation_ = 0;
};

}  // namespace mirelt
