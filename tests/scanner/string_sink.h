#pragma once

// A map output that keeps the bytes in memory, and how many writes brought them.

#include <string>
#include <string_view>

#include "scanner/output_sink.h"

namespace mirelt::test {

class StringSink : public OutputSink {
  public:
    void write(std::string_view bytes) override {
        text.append(bytes);
        ++writes;
    }
    std::string text;
    int writes = 0;
};

}  // namespace mirelt::test
