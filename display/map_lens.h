#pragma once

// The magnifier beside the pointer: the map around a point drawn anew at a scale where
// every cell of the large map is at least 6 by 6 pixels, with a fine grid on the cells'
// pitch. It draws from the owner index, not from the map's pixels, so cells that share
// a pixel on the map stand apart in the lens.

#include <QWidget>
#include <cstdint>
#include <span>

#include "mapdata/state.h"

namespace mirelt {

class MapLens : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kSize = 220;      // logical pixels, square
    static constexpr double kMinCell = 6;  // pixels of the smallest cell's side

    MapLens(const AppState& state, QWidget* parent);

    // Centres the lens on a point of the map (user units); `map_px_per_unit` is the
    // map's own scale, which the lens at least doubles.
    void look_at(double x, double y, double map_px_per_unit);
    // The chain outlined on the map, outlined in the lens too.
    void set_outlined(std::span<const std::int32_t> chain) { outlined_ = chain; }

    double px_per_unit() const { return scale_; }
    double centre_x() const { return centre_x_; }
    double centre_y() const { return centre_y_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const AppState& state_;
    double centre_x_ = 0, centre_y_ = 0;
    double scale_ = 3;
    std::span<const std::int32_t> outlined_;
};

}  // namespace mirelt
