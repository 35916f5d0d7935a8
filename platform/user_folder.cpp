#include "platform/user_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/error_text.h"

namespace mirelt {

namespace {

std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return {};
}

}  // namespace

std::string user_data_folder() {
    // The XDG base directory rules: a relative value is invalid and ignored.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return (std::filesystem::path(data) / "mirelt95").string();
    const std::string home = home_folder();
    if (home.empty()) return {};
    return (std::filesystem::path(home) / ".local/share/mirelt95").string();
}

std::string writable_folder(const std::string& app_dir) {
    // Creating a file needs both write and search permission on the folder.
    if (!app_dir.empty() && ::access(app_dir.c_str(), W_OK | X_OK) == 0) return app_dir;
    return user_data_folder();
}

Result<> make_folder(const std::string& folder) {
    if (folder.empty())
        return Error{0, "書き込むフォルダが決まりません (HOME が設定されていません)。"};
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return {};
    // The data folders of the base directory rules are private to their user.
    const mode_t old_mask = ::umask(077);
    fs::create_directories(folder, ec);
    ::umask(old_mask);
    if (ec)
        return Error{ec.value(),
                     "フォルダ " + folder + " を作れません。\n" + error_text(ec.value()) + "。"};
    return {};
}

}  // namespace mirelt
