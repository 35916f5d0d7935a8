#pragma once

// The map file as the loader opens it. Only a regular file is read: a FIFO would block
// the load until some writer came, and a device such as /dev/zero never ends. The open
// itself does not wait, and the type is checked on the opened descriptor, so nothing
// can be swapped in between.

#include <istream>
#include <memory>
#include <string>

namespace mirelt {

// A seekable stream over the file; read errors set its bad bit. Throws LoadError when
// the path cannot be opened or is not a regular file.
std::unique_ptr<std::istream> open_map_stream(const std::string& path);

}  // namespace mirelt
