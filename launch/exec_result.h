#pragma once

// How a run of the scanner that started ended. A start that failed is not an
// ExecResult but the Error of a Result<ExecResult>.

#include <string>

namespace mirelt {

struct ExecResult {
    bool exited = false;  // ended by exit(), not by a signal
    int exit_code = 0;
    int signal = 0;               // the signal that ended it, when !exited
    std::string last_error_line;  // last non-blank line on its standard error
    bool cancelled = false;       // ended by the user's "中止"

    bool succeeded() const { return exited && exit_code == 0 && !cancelled; }
    // Ended well but said something on its standard error.
    bool warned() const { return succeeded() && !last_error_line.empty(); }
};

}  // namespace mirelt
