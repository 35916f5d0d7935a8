#pragma once

#include <stdexcept>
#include <string>

namespace mirelt {

// A failure that ends the scan without a map; its text is the one line the user sees.
class ScanError : public std::runtime_error {
  public:
    explicit ScanError(const std::string& why) : std::runtime_error(why) {}
};

// A failure of the map's own path: its line names the path, not the drive.
class MapPathError : public ScanError {
  public:
    using ScanError::ScanError;
};

}  // namespace mirelt
