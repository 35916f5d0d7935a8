#pragma once

// mirelt-report FILE: loads FILE with the viewer's loader and prints what the viewer
// would show. Exit status 0 when the load succeeds, 1 when it fails, 2 on a usage error.

#include <ostream>
#include <string>
#include <vector>

namespace mirelt {

// `app_dir` is the program directory, whose mtools.conf names the drives.
int run_report(const std::vector<std::string>& args, const std::string& app_dir, std::ostream& out,
               std::ostream& err);

}  // namespace mirelt
