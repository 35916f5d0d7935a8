/*
 * Fills a folder with runnable copies of programs; the constructor makes the folder first, because
 * add() copies into it.
 */
#include "tests/support/program_dir.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace mirelt::test {

namespace fs = std::filesystem;

ProgramDir::ProgramDir(std::string folder, const std::vector<std::string>& programs)
    : path_(std::move(folder)) {
    fs::create_directories(path_);
    for (const std::string& program : programs) add(program);
}

std::string ProgramDir::add(const std::string& from, const std::string& name) const {
    // With no name given, /build/bin/tool becomes tool in the folder.
    const std::string to = file(name.empty() ? fs::path(from).filename().string() : name);
    std::error_code error;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    // A failed copy skips this step, so its error survives to the check below, which serves both
    // calls.
    if (!error) {
        using fs::perms;
        fs::permissions(to,
                        perms::owner_all | perms::group_read | perms::group_exec |
                            perms::others_read | perms::others_exec,
                        error);
    }
    if (error)
        throw std::runtime_error("cannot copy " + from + " to " + to + ": " + error.message());
    return to;
}

}  // namespace mirelt::test
