#pragma once

// A fresh temporary program directory and a stand-in scanner placed in it: a Perl
// script (Perl adds nothing to an empty environment, unlike sh, which exports PWD)
// that records its arguments, environment and process group, prints to both streams,
// writes a known map and ends with a chosen status.

#include <map>
#include <string>
#include <vector>

namespace mirelt::test {

class TempDir {
  public:
    explicit TempDir(const std::string& name_part = "scan");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // A subdirectory, created.
    std::string subdir(const std::string& name) const;

  private:
    std::string path_;
};

struct StandIn {
    std::string stdout_text = "scanning\n";
    std::string stderr_text;
    int exit_code = 0;
    bool write_map = true;
    // Waits (up to 20 s) for a file "go" in its directory before it ends.
    bool wait_for_go = false;
};

// A map of a small FAT12 drive in the cluster map file format, CR LF lines.
std::string known_map(const std::string& drive);

// Writes app_dir/mirelt7.
void place_stand_in(const std::string& app_dir, const StandIn& behaviour);

struct Record {
    std::vector<std::string> args;  // without the program path
    std::string program;
    std::vector<std::string> env;
    bool own_group = false;  // it leads a process group of its own
    bool stdin_empty = false;
    bool saw_inherited_fd = false;
};
// What the stand-in recorded in app_dir; throws if it never ran.
Record read_record(const std::string& app_dir);

// The fd number the tests hold open (without close-on-exec) to see it is not inherited.
inline constexpr int kProbeFd = 200;

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);
bool exists(const std::string& path);

}  // namespace mirelt::test
