#pragma once

// A drive of the drive table, for tests that give the window or the start-up rules a
// list of drives without real volumes behind them.

#include <string>
#include <utility>

#include "platform/drive_table.h"

namespace mirelt::test {

inline Drive drive(char letter, std::string mount, std::string label = "") {
    Drive d;
    d.letter = letter;
    d.file = "/dev/null";
    d.mount_point = std::move(mount);
    d.label = std::move(label);
    return d;
}

}  // namespace mirelt::test
