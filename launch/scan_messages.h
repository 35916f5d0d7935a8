#pragma once

// The texts the scan dialog shows in its message boxes.

#include <string>

#include "launch/exec_result.h"
#include "platform/result.h"

namespace mirelt {

// "実行" with no drive selected.
std::string no_drive_message();

// 検索 on a drive that only a loaded map names; `drive` as the dialog shows it.
std::string drive_not_connected_message(const std::string& drive);

// A scan the user cancelled with "中止"; `drive` as the dialog shows it.
std::string scan_cancelled_message(const std::string& drive);

// A scan that could not be started or did not end with status 0; `drive` as the
// dialog shows it.
std::string scan_failure_message(const std::string& drive, const Result<ExecResult>& run);

// The drive's device could not be opened: UDisks2 refused (told apart by its D-Bus error
// name: no authentication agent, a cancelled prompt, not allowed) or another fault, with
// what the user can do.
std::string device_refused_message(const std::string& drive, const std::string& error_name,
                                   const std::string& error);

// While polkit decides whether the drive may be opened.
std::string authorization_wait_text(const std::string& drive);

}  // namespace mirelt
