/*
 * Runs the window report on the standard streams; its result is the exit status.
 */
#include <iostream>

#include "platform/program_dir.h"
#include "report/window_report.h"

int main(int argc, char** argv) {
    return mirelt::run_window_report(argc, argv, mirelt::program_dir(), std::cout, std::cerr);
}
