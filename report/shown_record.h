#pragma once

// What a load showed beyond the shared state, as the report prints it.

#include <optional>
#include <string>

#include "mapdata/load_failure.h"

namespace mirelt {

struct ShownRecord {
    bool header_read = false;  // the drive figures are then shown as they are held
    bool table_printed = false;
    std::optional<std::string> message;  // the message box, when the load failed
    std::optional<LoadError> failure;    // and why it failed
};

}  // namespace mirelt
