// mirelt-icon SIZE OUT.png: the program's own icon as a PNG of SIZE pixels, for the
// desktop's icon theme. Built for installing, never installed itself.

#include <QGuiApplication>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/about_box.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mirelt-icon SIZE OUT.png\n");
        return 2;
    }
    const int size = std::atoi(argv[1]);
    if (size < 1 || size > 1024) {
        std::fprintf(stderr, "mirelt-icon: bad size %s\n", argv[1]);
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    if (!mirelt::paint_program_icon(size).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "mirelt-icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
