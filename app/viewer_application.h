#pragma once

// The viewer's application object: running out of memory in whatever an event set off
// (a picture saved, a list filled, a click on a huge map) ends that event with one
// message instead of the program; the window keeps what it showed.

#include <QApplication>
#include <functional>

namespace mirelt {

class ViewerApplication : public QApplication {
  public:
    ViewerApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // What is done once an event ran out of memory; by default a message box (one at a
    // time: another shortage while it is open is only counted).
    void set_out_of_memory_handler(std::function<void()> handler) {
        on_out_of_memory_ = std::move(handler);
    }
    int shortages() const { return shortages_; }

  private:
    std::function<void()> on_out_of_memory_;
    int shortages_ = 0;
    bool telling_ = false;
};

}  // namespace mirelt
