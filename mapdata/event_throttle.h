#pragma once

// Decides when a long loop lets the user interface process its pending events: on the
// first turn, then whenever `interval` has passed since the last time. Letting Qt process
// events costs about a microsecond, far more than reading a field, so doing it at every
// field would dominate a load; every 20 ms still keeps the map growing and menus usable.
// The clock is given, so that tests can move time on without waiting.

#include <chrono>
#include <functional>
#include <utility>

namespace mirelt {

class EventThrottle {
  public:
    using clock = std::chrono::steady_clock;
    using Now = std::function<clock::time_point()>;

    explicit EventThrottle(clock::duration interval, Now now = clock::now)
        : interval_(interval), now_(std::move(now)) {}

    bool due() {
        // Reading the clock costs as much as reading a field, so look at it every few turns.
        if (!first_ && interval_ > clock::duration::zero() && ++turns_ % kTurnsPerLook != 0) {
            return false;
        }
        const auto now = now_();
        if (first_ || now - last_ >= interval_) {
            first_ = false;
            last_ = now;
            return true;
        }
        return false;
    }

  private:
    // Few enough that even turns slowed by painting (tens of microseconds) stay inside the
    // interval; a load's turn is tens of nanoseconds, where a look at the clock every 64
    // turns still cost 1.5% of it.
    static constexpr unsigned kTurnsPerLook = 256;

    clock::duration interval_;
    Now now_;
    unsigned turns_ = 0;
    clock::time_point last_{};
    bool first_ = true;
};

}  // namespace mirelt
