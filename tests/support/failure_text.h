#pragma once

#include <string>

#include "platform/result.h"

namespace mirelt::test {

// A result as the tests compare it: "" when it is ok, else its error's message, so that
// a failed assertion shows why.
template <typename T>
std::string failure_text(const Result<T>& result) {
    return result ? std::string() : result.error().message;
}

}  // namespace mirelt::test
