/*
 * Overwrites one environment variable, even when it was already set.
 */
#include "tests/support/system_bus.h"

#include <cstdlib>

namespace mirelt::test {

void keep_off_the_system_bus() {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", kNoSystemBus, 1);
}

}  // namespace mirelt::test
