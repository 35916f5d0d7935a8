#pragma once

// The viewer as it starts: the main window shown, and a map named on the command line
// loaded at once, as クラスタ表示 loads a chosen file.

#include <QApplication>
#include <memory>

#include "shell/main_window.h"
#include "shell/viewer_arguments.h"

namespace mirelt {

// Shows the main window maximised; the map of `args` loads once the event loop runs.
std::unique_ptr<MainWindow> start_viewer(const ViewerArguments& args, FormEnvironment env = {});

}  // namespace mirelt
