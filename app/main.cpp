// mirelt95: the viewer.

#include <QApplication>
#include <iostream>

#include "app/qt_translation.h"
#include "app/viewer_application.h"
#include "app/viewer_arguments.h"
#include "app/viewer_start.h"
#include "mapdata/app_texts.h"
#include "shell/about_box.h"
#include "shell/program_look.h"

int main(int argc, char** argv) {
    using Action = mirelt::ViewerArguments::Action;
    // Read before Qt starts: help, version and mistakes answer without a window system.
    const auto args =
        mirelt::parse_viewer_arguments(mirelt::without_qt_options({argv + 1, argv + argc}));
    if (args.action == Action::help) {
        std::cout << mirelt::viewer_usage();
        return 0;
    }
    if (args.action == Action::version) {
        std::cout << mirelt::viewer_version();
        return 0;
    }
    if (args.action == Action::usage_error) {
        std::cerr << "mirelt95: " << args.error << '\n' << mirelt::viewer_usage();
        return 2;
    }

    mirelt::japanese_dates_without_locale();
    mirelt::ViewerApplication app(argc, argv);
    QApplication::setApplicationName(mirelt::kApplicationTitle);
    mirelt::install_qt_japanese(app);  // without it the standard dialogs stay English
    mirelt::apply_program_look();
    QApplication::setWindowIcon(mirelt::program_icon());
    // The desktop entry's name, so the window system matches windows to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.mirelt95.mirelt95"));

    const auto window = mirelt::start_viewer(args);
    return app.exec();
}
