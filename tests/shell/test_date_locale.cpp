// Without a locale the standard dialogs' dates follow Japanese: the viewer sets the time
// category before Qt reads the environment, and leaves a locale the user chose alone.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "app/qt_translation.h"

namespace mirelt {
namespace {

using Env = std::map<std::string, std::optional<std::string>>;

// Runs japanese_dates_without_locale() over a table of environments and compares the four locale
// variables before and after. write_env puts a case's variables in place, the call under test
// changes them, and read_env takes them back for the comparison. The environment belongs to the
// whole process, so the test saves it first and restores it at the end.
const char* const kNames[] = {"LC_ALL", "LC_TIME", "LANG", "LC_MESSAGES"};

Env read_env() {
    Env env;
    for (const char* name : kNames) {
        const char* value = std::getenv(name);
        // An unset variable becomes nullopt and one set to nothing an empty string, so the
        // comparison tells the two apart.
        env[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    return env;
}

void write_env(const Env& env) {
    for (const auto& [name, value] : env) {
        if (value) {
            ::setenv(name.c_str(), value->c_str(), 1);
        } else {
            ::unsetenv(name.c_str());
        }
    }
}

TEST(DateLocale, JapaneseDatesOnlyWhenNoLocaleIsSet) {
    const Env saved = read_env();
    const std::optional<std::string> none;
    // Each map names all four variables, since read_env returns four keys and the maps are
    // compared whole. In the LC_ALL=C.UTF-8 case LC_ALL would override LC_TIME, so it is expected
    // to be cleared, with its value moved to LANG and the German LC_MESSAGES dropped.
    const struct {
        const char* what;
        Env before, after;
    } cases[] = {
        {"nothing set",
         {{"LC_ALL", none}, {"LC_TIME", none}, {"LANG", none}, {"LC_MESSAGES", none}},
         {{"LC_ALL", none}, {"LC_TIME", "ja_JP.UTF-8"}, {"LANG", none}, {"LC_MESSAGES", none}}},
        {"LANG=C",
         {{"LC_ALL", none}, {"LC_TIME", none}, {"LANG", "C"}, {"LC_MESSAGES", none}},
         {{"LC_ALL", none}, {"LC_TIME", "ja_JP.UTF-8"}, {"LANG", "C"}, {"LC_MESSAGES", none}}},
        {"LC_ALL=C.UTF-8 over a German LC_MESSAGES",
         {{"LC_ALL", "C.UTF-8"},
          {"LC_TIME", none},
          {"LANG", "de_DE.UTF-8"},
          {"LC_MESSAGES", "de_DE.UTF-8"}},
         {{"LC_ALL", none},
          {"LC_TIME", "ja_JP.UTF-8"},
          {"LANG", "C.UTF-8"},
          {"LC_MESSAGES", none}}},
        {"a user's locale",
         {{"LC_ALL", none}, {"LC_TIME", none}, {"LANG", "en_GB.UTF-8"}, {"LC_MESSAGES", none}},
         {{"LC_ALL", none}, {"LC_TIME", none}, {"LANG", "en_GB.UTF-8"}, {"LC_MESSAGES", none}}},
        {"a time locale under LANG=C",
         {{"LC_ALL", none}, {"LC_TIME", "fr_FR.UTF-8"}, {"LANG", "C"}, {"LC_MESSAGES", none}},
         {{"LC_ALL", none}, {"LC_TIME", "fr_FR.UTF-8"}, {"LANG", "C"}, {"LC_MESSAGES", none}}},
        {"LC_ALL names one",
         {{"LC_ALL", "de_DE.UTF-8"}, {"LC_TIME", none}, {"LANG", none}, {"LC_MESSAGES", none}},
         {{"LC_ALL", "de_DE.UTF-8"}, {"LC_TIME", none}, {"LANG", none}, {"LC_MESSAGES", none}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_env(c.before);
        japanese_dates_without_locale();
        EXPECT_EQ(read_env(), c.after);
    }
    // Reached after a mismatch too, because EXPECT_EQ does not leave the function.
    write_env(saved);
}

}  // namespace
}  // namespace mirelt
