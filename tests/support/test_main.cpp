// GoogleTest main for the tests without Qt: off the machine's system bus.

#include <gtest/gtest.h>

#include "tests/support/system_bus.h"

int main(int argc, char** argv) {
    mirelt::test::keep_off_the_system_bus();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
