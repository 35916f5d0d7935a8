#pragma once

// Where the viewer writes its maps and pictures: the program directory when the user may
// write there (the build folder, a portable copy), otherwise the user's own data folder.

#include <string>

#include "platform/result.h"

namespace mirelt {

// $XDG_DATA_HOME/mirelt95 when that variable holds an absolute path, otherwise
// ~/.local/share/mirelt95 (home from $HOME, else from the password database). Empty when
// no home can be found.
std::string user_data_folder();

// app_dir when the current user may create files in it, otherwise user_data_folder().
std::string writable_folder(const std::string& app_dir);

// Creates folder and its missing parents (only the user may enter those it makes). A
// failure's message names the folder and why.
Result<> make_folder(const std::string& folder);

}  // namespace mirelt
