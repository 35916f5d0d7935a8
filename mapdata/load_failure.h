#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace mirelt {

// Raised anywhere inside a load (reader, arithmetic, painters, statistics);
// disp_map catches it at its one failure path. The text is for diagnostics only
// (LoadError): the user always sees the single load error message.
class LoadFailure : public std::runtime_error {
  public:
    explicit LoadFailure(const std::string& why) : std::runtime_error(why) {}
};

// Why the last load failed: the exception's text and the map file's line (1-based) where
// the failing field starts, or where reading stopped; 0 when no byte of the file was read.
struct LoadError {
    std::string reason;
    std::uint64_t line = 0;

    // "line N: reason", or the reason alone.
    std::string text() const {
        return line == 0 ? reason : "line " + std::to_string(line) + ": " + reason;
    }
};

}  // namespace mirelt
