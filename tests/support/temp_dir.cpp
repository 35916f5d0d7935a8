/*
 * Makes a uniquely named folder in the constructor and removes it in the destructor; write() and
 * subdir() create things under that path.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mirelt::test {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& name_part) {
    std::string pattern =
        (fs::temp_directory_path() / ("mirelt-" + name_part + "-XXXXXX")).string();
    // mkdtemp() replaces the six X's in place, so path_ can be taken only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code, remove_all() reports a failed removal instead of throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
    const std::string path = file(name);
    write_file(path, bytes);
    return path;
}

std::string TempDir::subdir(const std::string& name) const {
    const std::string dir = file(name);
    fs::create_directories(dir);
    return dir;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    // An empty file sets failbit on text, not on in, and str() then gives an empty string.
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Also catches a failed open, after which write() does nothing.
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool exists(const std::string& path) {
    return fs::exists(path);
}

}  // namespace mirelt::test
