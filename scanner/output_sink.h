#pragma once

#include <string_view>

namespace mirelt {

// Where the map's bytes go: the output file, or nowhere for the fuzzer.
class OutputSink {
  public:
    virtual ~OutputSink() = default;
    // Throws ScanError when the bytes cannot be written.
    virtual void write(std::string_view bytes) = 0;
};

}  // namespace mirelt
