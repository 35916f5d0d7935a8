// The viewer's application object on the offscreen platform: an event whose handling
// runs out of memory ends with the one message, and the next events are handled as
// before.

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <new>

#include "app/viewer_application.h"

namespace mirelt {
namespace {

// A widget whose mouse press asks for more memory than there is, as a click on a huge
// map could.
class Greedy : public QWidget {
  public:
    int presses = 0;

  protected:
    void mousePressEvent(QMouseEvent*) override {
        ++presses;
        throw std::bad_alloc();
    }
};

TEST(ViewerApplication, AnEventThatRunsOutOfMemoryEndsWithOneMessage) {
    static int argc = 1;
    static char name[] = "mirelt95";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ViewerApplication app(argc, argv);
    int told = 0;
    app.set_out_of_memory_handler([&] { ++told; });
    Greedy widget;
    widget.show();
    for (int i = 0; i < 3; ++i) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        EXPECT_FALSE(QApplication::sendEvent(&widget, &press));
    }
    EXPECT_EQ(widget.presses, 3);
    EXPECT_EQ(told, 3);
    EXPECT_EQ(app.shortages(), 3);
    // The event loop goes on.
    bool later = false;
    QTimer::singleShot(0, [&] {
        later = true;
        QApplication::quit();
    });
    QApplication::exec();
    EXPECT_TRUE(later);
}

}  // namespace
}  // namespace mirelt
