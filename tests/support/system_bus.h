#pragma once

// No test sees the machine's system bus: the test mains point DBUS_SYSTEM_BUS_ADDRESS at
// a socket that does not exist, for the tests and every program they start. A test that
// wants a bus starts its own and hands its address to its child.

namespace mirelt::test {

inline constexpr const char* kNoSystemBus = "unix:path=/nonexistent/mirelt-tests/system_bus";

void keep_off_the_system_bus();

}  // namespace mirelt::test
