#pragma once

// Surfaces that record every call in one shared log, so tests can check what was drawn
// where and in which order. The log also takes the beep, to check its place.

#include <string>
#include <vector>

#include "display/surface.h"
#include "tests/display/test_controls.h"

namespace mirelt::test {

struct Op {
    int picture;       // 1 to 7, 0 for the beep
    std::string kind;  // scale, clear, line, box, print, fore, font
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    Rgb color{};
    std::string text;
};

class RecordingSurface : public Surface {
  public:
    RecordingSurface(int n, std::vector<Op>& log) : n_(n), log_(log) {}

    void set_scale(double x1, double y1, double x2, double y2) override {
        log_.push_back({n_, "scale", x1, y1, x2, y2, {}, {}});
    }
    void clear() override {
        x_ = y_ = 0;
        log_.push_back({n_, "clear", 0, 0, 0, 0, {}, {}});
    }
    void line(double x1, double y1, double x2, double y2, Rgb c) override {
        log_.push_back({n_, "line", x1, y1, x2, y2, c, {}});
    }
    void fill_box(double x1, double y1, double x2, double y2, Rgb c) override {
        log_.push_back({n_, "box", x1, y1, x2, y2, c, {}});
    }
    void set_text_pos(double x, double y) override { x_ = x, y_ = y; }
    double text_x() const override { return x_; }
    double text_y() const override { return y_; }
    void print(const std::string& text) override {
        log_.push_back({n_, "print", x_, y_, 0, 0, fore_, text});
        x_ = 0;
        y_ += 1;
    }
    void set_fore_color(Rgb c) override {
        fore_ = c;
        log_.push_back({n_, "fore", 0, 0, 0, 0, c, {}});
    }
    void set_font_size(double points) override {
        points_ = points;
        log_.push_back({n_, "font", points, 0, 0, 0, {}, {}});
    }
    // One pixel a unit, a fixed-pitch font of half-width characters.
    double text_width(const std::string& text) override {
        return static_cast<double>(text.size()) * points_ * 2 / 3;
    }
    double text_height() override { return points_ * 1.6; }
    double px_per_unit_x() const override { return 1; }
    double px_per_unit_y() const override { return 1; }
    void set_persistent(bool on) override { persistent_ = on; }
    bool persistent() const override { return persistent_; }

  private:
    int n_;
    std::vector<Op>& log_;
    double x_ = 0, y_ = 0;
    Rgb fore_{};
    double points_ = 9;
    bool persistent_ = true;
};

// The call log the seven surfaces share, first base of RecordingControls so that it
// exists before the surfaces that write to it.
struct CallLog {
    // Every call in order; tests may clear it between steps.
    std::vector<Op> log;

    void beep() { log.push_back({0, "beep", 0, 0, 0, 0, {}, {}}); }

    // The recorded operations of one picture and kind.
    std::vector<Op> ops(int picture, const std::string& kind) const {
        std::vector<Op> out;
        for (const Op& op : log) {
            if (op.picture == picture && op.kind == kind) out.push_back(op);
        }
        return out;
    }
};

// The tests' controls on recording surfaces; text boxes and Frame5 show "<design>"
// until the panel sets them.
class RecordingControls : public CallLog, public TestControls<RecordingSurface> {
  public:
    explicit RecordingControls(int screen_height_twips = 11520)
        : TestControls(
              {RecordingSurface{1, log}, RecordingSurface{2, log}, RecordingSurface{3, log},
               RecordingSurface{4, log}, RecordingSurface{5, log}, RecordingSurface{6, log},
               RecordingSurface{7, log}},
              "<design>", screen_height_twips) {}
};

}  // namespace mirelt::test
