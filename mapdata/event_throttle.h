#pragma once

// Decides when a long loop lets the user interface process its pending events: on the
// first turn, then whenever `interval` has passed since the last time. Letting Qt process
// events costs about a microsecond, far more than reading a field, so doing it at every
// field would dominate a load; every 20 ms still keeps the map growing and menus usable.

#include <chrono>

namespace mirelt {

class EventThrottle {
  public:
    using clock = std::chrono::steady_clock;

    explicit EventThrottle(clock::duration interval) : interval_(interval) {}

    bool due() {
        // Reading the clock costs as much as reading a field, so look at it every few turns.
        if (!first_ && interval_ > clock::duration::zero() && ++turns_ % kTurnsPerLook != 0) {
            return false;
        }
        const auto now = clock::now();
        if (first_ || now - last_ >= interval_) {
            first_ = false;
            last_ = now;
            return true;
        }
        return false;
    }

  private:
    // Few enough that even turns slowed by painting (tens of microseconds) stay well inside
    // the interval.
    static constexpr unsigned kTurnsPerLook = 64;

    clock::duration interval_;
    unsigned turns_ = 0;
    clock::time_point last_{};
    bool first_ = true;
};

}  // namespace mirelt
