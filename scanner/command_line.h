#pragma once

// mirelt7 DRIVE OPTIONS OUTPUT: scans a drive of the drive table into a cluster map file.

#include <ostream>
#include <string>
#include <vector>

#include "platform/drive_table.h"

namespace mirelt {

enum ExitStatus { exit_ok = 0, exit_failed = 1, exit_usage = 2 };

// args without the program name. Progress and the summary go to out; warnings and the one
// line of a failure go to err.
int run_mirelt7(const std::vector<std::string>& args, const DriveSources& sources,
                std::ostream& out, std::ostream& err);

}  // namespace mirelt
