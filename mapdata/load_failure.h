#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace mirelt {

// How a load fails: raised anywhere inside a load (reader, arithmetic, painters,
// statistics), caught by disp_map at its one failure path and kept there as the last
// load's failure. Its text is for diagnostics only (mirelt-report's why line, the viewer's
// standard error): the user always sees the single load error message.
class LoadError : public std::runtime_error {
  public:
    // `line`: the map file's line (1-based) where the failing field starts, or where
    // reading stopped; 0 when no byte of the file was read or the thrower cannot tell.
    explicit LoadError(const std::string& reason, std::uint64_t line = 0)
        : std::runtime_error(reason), line_(line) {}

    std::string reason() const { return what(); }
    std::uint64_t line() const { return line_; }

    // "line N: reason", or the reason alone.
    std::string text() const {
        return line_ == 0 ? reason() : "line " + std::to_string(line_) + ": " + reason();
    }

  private:
    std::uint64_t line_;
};

}  // namespace mirelt
