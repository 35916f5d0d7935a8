#pragma once

// Reading the files the programs are given: opened without waiting (a FIFO at the path
// would block the open until a writer came) and read only when they are regular files.

#include <cstddef>
#include <string>

#include "platform/result.h"

namespace mirelt {

// A descriptor open for reading on the regular file at path (blocking reads), the
// caller's to close. A failure says why: "not a regular file" or the system's words.
Result<int> open_regular_file(const std::string& path);

// The whole of the regular file at path when it has at most max_bytes; failures as above,
// or "larger than N MiB". A file that grows while it is read is cut at the limit all the
// same.
Result<std::string> read_regular_file(const std::string& path, std::size_t max_bytes);

// Whether the failure was that nothing is at the path (no such file, or no such folder on
// the way): for the callers to whom a missing file is no fault.
bool nothing_at_path(const Error& error);

}  // namespace mirelt
