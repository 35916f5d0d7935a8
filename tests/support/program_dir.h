#pragma once

// A program directory of a test's own: copies of the built programs in a folder the test
// owns, beside which it puts the mtools.conf, images and maps those programs find there,
// as they do installed in a folder the user may write to.

#include <string>
#include <vector>

namespace mirelt::test {

class ProgramDir {
  public:
    // Makes `folder` when it is missing (it is not removed: it lies in the test's TempDir)
    // and copies each program in under its own name.
    explicit ProgramDir(std::string folder, const std::vector<std::string>& programs = {});

    // Copies the program at `from` in as `name` (its own file name when empty), readable
    // and runnable by anyone (the unprivileged user of the permission cases runs the
    // copies), and returns the copy's path. Throws std::runtime_error when it cannot.
    std::string add(const std::string& from, const std::string& name = "") const;

    const std::string& path() const { return path_; }
    // The path of `name` in the folder: a copied program, or a file the test puts there.
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace mirelt::test
