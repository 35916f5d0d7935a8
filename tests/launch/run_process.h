#pragma once

// One child run to its end, its output passed on as it comes: the launch without an
// event loop, as the tests and the console's benchmark drive it.

#include <string>
#include <vector>

#include "launch/child_process.h"
#include "launch/exec_result.h"
#include "platform/result.h"

namespace mirelt::test {

inline Result<ExecResult> run_process(const std::vector<std::string>& argv,
                                      const ChildProcess::Sink& sink) {
    ChildProcess child;
    if (const Result<> started = child.start(argv); !started) return started.error();
    child.run_to_end(sink);
    return child.result();
}

}  // namespace mirelt::test
