#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "report/window_report.h"

int main(int argc, char** argv) {
    // The program directory is where the executable lies, wherever it is started from.
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::string app_dir = ec ? std::string(".") : exe.parent_path().string();
    return mirelt::run_window_report(argc, argv, app_dir, std::cout, std::cerr);
}
