#pragma once

// A TempDir's paths as QStrings, for the Qt calls of the window's tests.

#include <QString>
#include <string>

#include "tests/support/temp_dir.h"

namespace mirelt::test {

inline QString qt_path(const TempDir& dir) {
    return QString::fromStdString(dir.path());
}

// The path of `name` (UTF-8) in the folder (not created).
inline QString qt_file(const TempDir& dir, const std::string& name) {
    return QString::fromStdString(dir.file(name));
}

}  // namespace mirelt::test
