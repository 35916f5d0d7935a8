#pragma once

// Reading the files the programs are given: opened without waiting (a FIFO at the path
// would block the open until a writer came) and read only when they are regular files.

#include <cstddef>
#include <optional>
#include <string>

namespace mirelt {

// A descriptor open for reading on the regular file at path (blocking reads), or -1 with
// `why` set: "" when nothing is there, else the reason ("not a regular file", the
// system's words).
int open_regular_file(const std::string& path, std::string& why);

// The whole of the regular file at path when it has at most max_bytes, or nothing with
// `why` set as above (or "larger than N MiB"). A file that grows while it is read is cut
// at the limit all the same.
std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes,
                                             std::string& why);

}  // namespace mirelt
