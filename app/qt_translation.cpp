#include "app/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdlib>
#include <string_view>

namespace mirelt {

bool install_qt_japanese(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

namespace {

bool names_a_locale(const char* value) {
    if (value == nullptr || *value == '\0') return false;
    const std::string_view v(value);
    return v != "C" && v != "POSIX" && !v.starts_with("C.");
}

bool is_set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

void japanese_dates_without_locale() {
    // The time category's source, as the C library and Qt read it.
    const char* source = is_set("LC_ALL") ? "LC_ALL" : is_set("LC_TIME") ? "LC_TIME" : "LANG";
    if (names_a_locale(std::getenv(source))) return;
    if (is_set("LC_ALL")) {
        // LC_ALL overrides every category: the same C locale, now through LANG, which
        // the other categories' variables (overridden until now) must not change.
        ::setenv("LANG", std::getenv("LC_ALL"), 1);
        for (const char* category :
             {"LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES"})
            ::unsetenv(category);
    }
    ::setenv("LC_TIME", "ja_JP.UTF-8", 1);
}

}  // namespace mirelt
