#pragma once

// The program directory: the folder of the running executable, wherever it is started
// from. Its mtools.conf names a portable install's drives, and the viewer keeps its maps
// and help file there.

#include <string>

namespace mirelt {

// Without a trailing separator ("/" for the root); "." when the executable's path
// cannot be read.
std::string program_dir();

}  // namespace mirelt
