// Dialogs sized by their outer size: the frame's share taken off the client, never below
// what the controls need.

#include "display/window_frame.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>

namespace mirelt {
namespace {

TEST(WindowFrame, TheClientIsTheOuterSizeLessTheFrame) {
    struct Case {
        const char* what;
        QSize outer;
        QMargins frame;
        QSize least;
        QSize client;
    };
    const Case cases[] = {
        {"no frame (offscreen)", {336, 207}, {}, {300, 190}, {336, 207}},
        {"openbox's frame", {336, 207}, {1, 20, 1, 5}, {300, 170}, {334, 182}},
        {"a title bar that would cut the buttons off",
         {190, 178},
         {1, 20, 1, 5},
         {189, 177},
         {189, 177}},
        {"a wide frame", {190, 178}, {8, 30, 8, 8}, {100, 100}, {174, 140}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(client_for_outer(c.outer, c.frame, c.least), c.client);
    }
}

TEST(WindowFrame, KeepsTheDesignSizeAndFollowsItsChanges) {
    QWidget window;
    QSize outer(300, 200);
    OuterSize::Design design;
    design.outer = [&] { return outer; };
    design.least = [] { return QSize(250, 150); };
    design.fixed = true;
    auto* keeper = new OuterSize(window, std::move(design));
    EXPECT_EQ(window.size(), QSize(300, 200)) << "not framed yet";
    window.show();
    QCoreApplication::processEvents();  // the fit once the window is framed
    // The offscreen platform frames its windows too, with a border of its own.
    const QMargins frame = window_frame(window);
    EXPECT_EQ(window.frameGeometry().size(), QSize(300, 200));
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "fixed";

    outer = QSize(200, 400);
    keeper->refit();
    EXPECT_EQ(window.size(), QSize(250, 400 - frame.top() - frame.bottom()))
        << "never narrower than the controls";
}

}  // namespace
}  // namespace mirelt
