#pragma once

// The rulers' texts as mirelt-report prints them, one line each:
// ruler<TAB>left|top<TAB>TEXT<TAB>X<TAB>Y<TAB>W<TAB>H, the text's box in the window's
// device pixels (those of the --window picture).

#include <ostream>

namespace mirelt {

class MainWindow;

void print_ruler_lines(std::ostream& out, MainWindow& window);

}  // namespace mirelt
