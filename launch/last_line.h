#pragma once

// Keeps the last non-blank line of a stream that arrives in arbitrary chunks, so a
// failed scan can be reported with the scanner's own last word.

#include <string>
#include <string_view>

namespace mirelt {

class LastLine {
  public:
    void feed(std::string_view chunk);
    // The last complete or trailing partial line that holds more than blanks, without
    // its line end.
    std::string text() const;

  private:
    std::string last_complete_;
    std::string partial_;
};

}  // namespace mirelt
