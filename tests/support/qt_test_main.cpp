// GoogleTest main for tests that need a QApplication (widgets, and fonts for printing on
// the image surfaces): offscreen unless told otherwise. No test sees the machine's
// devices: a window given no device source gets an empty one (a test that wants devices
// brings its own stand-in), and the system bus is out of reach.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "drives/device_source.h"
#include "tests/support/system_bus.h"

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    mirelt::test::keep_off_the_system_bus();
    mirelt::set_device_source_maker([] { return std::make_shared<mirelt::NoDevices>(); });
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
