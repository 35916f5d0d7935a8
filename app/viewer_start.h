#pragma once

// The viewer as it starts: the main window shown, and a map named on the command line
// loaded at once, as クラスタ表示 loads a chosen file, or a disk image named there added
// to the drives and selected, as a dropped one is.

#include <QApplication>
#include <memory>

#include "app/viewer_arguments.h"
#include "shell/main_window.h"

namespace mirelt {

// Shows the main window maximised; the map of `args` loads (or its image is added) once
// the event loop runs.
std::unique_ptr<MainWindow> start_viewer(const ViewerArguments& args, FormEnvironment env = {});

}  // namespace mirelt
