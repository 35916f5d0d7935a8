#pragma once

// Starts the scanner as a process of its own and, when asked to, waits for its end.

#include <string>
#include <vector>

#include "launch/exec_result.h"
#include "launch/scanner_command.h"
#include "platform/result.h"

class QWidget;

namespace mirelt {

// Starts cmd.argv[0] directly, without a shell, with cmd.argv as its arguments, an empty
// environment and a process group of its own; the priority stays the viewer's. Its
// output appears live in a console window (owned by `owner`, titled with the drive), its
// progress lines (cmd.progress) in the console's bar and status line; "中止" (Esc, the
// close box) ends the process group. Without `keep_output` the console shows only the
// progress until standard error says something. The console closes when the
// program ends, unless it was cancelled neither and `keep_output` is set or the program
// warned on its standard error: then it stays with the output until the user closes it.
// Returns only after all that: meanwhile the console blocks input to the application's
// other windows while they keep repainting. A device_fd of 0 or more is handed to it as
// descriptor kInheritedFd, its only one beyond the standard three; the caller keeps its
// own. A program that could not be started gives the Error, in the user's words, and no
// console.
Result<ExecResult> run_scanner(const ScannerCommand& cmd, QWidget* owner = nullptr,
                               bool keep_output = false, int device_fd = -1);

// As run_scanner, but returns once the program started, its console left to follow it to
// its end without blocking the other windows; the ExecResult it gives says nothing more.
Result<ExecResult> start_scanner(const ScannerCommand& cmd, QWidget* owner = nullptr);

}  // namespace mirelt
