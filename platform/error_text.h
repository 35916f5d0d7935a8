#pragma once

// The viewer's messages give their reasons in Japanese, as the rest of the window speaks;
// the system's own words (strerror, std::error_code::message) are English or follow a
// locale the window does not. mirelt7 and mirelt-report keep the system's words.

#include <string>
#include <string_view>

namespace mirelt {

// The reason an errno value stands for, in Japanese (the number for an uncommon one).
std::string error_text(int err);

// A reason as the system or the platform's readers gave it (strerror's text, "not a
// regular file"), in Japanese; any other text, such as one already Japanese, unchanged.
std::string japanese_reason(std::string_view why);

}  // namespace mirelt
