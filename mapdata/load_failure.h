#pragma once

#include <stdexcept>
#include <string>

namespace mirelt {

// Raised anywhere inside a load (reader, arithmetic, painters, statistics);
// disp_map catches it at its one failure path. The text is for diagnostics only:
// the user always sees the single load error message.
class LoadFailure : public std::runtime_error {
  public:
    explicit LoadFailure(const std::string& why) : std::runtime_error(why) {}
};

}  // namespace mirelt
