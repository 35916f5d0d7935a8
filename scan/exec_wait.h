#pragma once

// Starts the scanner as a process of its own and, when asked to, waits for its end.

#include <string>
#include <vector>

#include "scan/exec_result.h"
#include "scan/scanner_command.h"

class QWidget;

namespace mirelt {

// Starts cmd.argv[0] directly, without a shell, with cmd.argv as its arguments, an empty
// environment and a process group of its own; the priority stays the viewer's. Its
// output appears live in a console window (owned by `owner`, titled with cmd.cmd_line)
// that closes when it
// ends. With `wait`, returns only after the end: meanwhile the console blocks input to
// the application's other windows while they keep repainting. Without `wait`, returns
// once started.
ExecResult exec_wait(const ScannerCommand& cmd, bool wait, QWidget* owner = nullptr);

}  // namespace mirelt
