#pragma once

// The program directory: the folder of the running executable, wherever it is started
// from. Its mtools.conf names a portable install's drives, the viewer looks for its help
// file there first, and keeps its maps there when the user may write to it.

#include <string>

namespace mirelt {

// Without a trailing separator ("/" for the root); "." when the executable's path
// cannot be read.
std::string program_dir();

}  // namespace mirelt
