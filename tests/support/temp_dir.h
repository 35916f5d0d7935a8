#pragma once

// A fresh folder under the system's temp folder (TMPDIR), removed with everything in it;
// and the whole-file reads and writes the tests use around it.

#include <string>

namespace mirelt::test {

class TempDir {
  public:
    // The folder is named mirelt-<name_part>-XXXXXX.
    explicit TempDir(const std::string& name_part = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` in the folder (not created).
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes `bytes` exactly (no newline translation) and returns the file's path.
    std::string write(const std::string& name, const std::string& bytes) const;
    // A subfolder, created.
    std::string subdir(const std::string& name) const;

  private:
    std::string path_;
};

// Throw std::runtime_error when the file cannot be read or written.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);

}  // namespace mirelt::test
