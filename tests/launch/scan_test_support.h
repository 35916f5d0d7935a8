#pragma once

// A stand-in scanner placed in a program directory: a Perl script (Perl adds nothing to
// an empty environment, unlike sh, which exports PWD) that records its arguments,
// environment and process group, prints to both streams, writes a known map and ends
// with a chosen status.

#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace mirelt::test {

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
    std::string fd3;  // what its descriptor 3 is open on, when read before it opened any
};
// What the stand-in recorded in app_dir; throws if it never ran.
Record read_record(const std::string& app_dir);

// The fd number the tests hold open (without close-on-exec) to see it is not inherited.
inline constexpr int kProbeFd = 200;

}  // namespace mirelt::test
