/*
 * Builds a small non-modal dialog with the program's name, version, credit, icon and an OK button,
 * and paints that icon in code from a grid of coloured cells. The layout is written in twips, 1440
 * to the inch, and converted through the ratio the constructor takes from the screen's dpi, so
 * that ratio must be set before anything is placed. The outer size and the centring are handed to
 * OuterSize as callbacks.
 */
#include "shell/about_box.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <cmath>

#include "display/colors.h"
#include "display/window_frame.h"

namespace mirelt {

namespace {

// Room below the lowest controls when the frame leaves less.
constexpr int kMarginTwips = 90;

QColor qcolor(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

// The parent owns the label and deletes it. The colour goes into the label's own palette, so the
// dialog and the other labels keep theirs.
QLabel* flat_label(QWidget* parent, const char* name, const QString& text, QColor color) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFrameShape(QFrame::NoFrame);
    label->setFocusPolicy(Qt::NoFocus);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

}  // namespace

// Everything scales with size. At 32 the margin is 2, a cell is (32 - 4) / 4 = 7 and the gap is 1,
// since 7 / 8 falls below the minimum, which leaves squares of 6. Cells marked -1 stay black.
QPixmap paint_program_icon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(qcolor(kTeal));
    QPainter painter(&pixmap);
    constexpr int kCells = 4;
    const double margin = size / 16.0;
    const double cell = (size - 2 * margin) / kCells;
    painter.fillRect(QRectF(margin, margin, size - 2 * margin, size - 2 * margin), Qt::black);
    // Path numbers of the cells, -1 for a free cluster: a few chains at several depths.
    constexpr int kMap[kCells][kCells] = {
        {0, 0, 1, 1}, {2, -1, 1, 3}, {4, 4, -1, 5}, {6, 7, 7, -1}};
    const double gap = std::max(1.0, cell / 8.0);
    for (int y = 0; y < kCells; ++y) {
        for (int x = 0; x < kCells; ++x) {
            if (kMap[y][x] < 0) continue;
            painter.fillRect(QRectF(margin + x * cell + gap / 2, margin + y * cell + gap / 2,
                                    cell - gap, cell - gap),
                             qcolor(path_color(kMap[y][x])));
        }
    }
    // Drawn after the cells, so the border lies on top; it is 1 pixel wide up to size 32 and 4 at
    // 128.
    painter.setPen(QPen(qcolor(kYellow), std::max(1.0, size / 32.0)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(margin, margin, size - 2 * margin, size - 2 * margin));
    return pixmap;
}

// Each size is painted afresh instead of scaled, so the gaps and the border keep their one-pixel
// minimum in the small ones.
QIcon program_icon() {
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128}) icon.addPixmap(paint_program_icon(size));
    return icon;
}

AboutBox::AboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Version 情報"));
    setModal(false);
    setSizeGripEnabled(false);

    QScreen* screen =
        parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    // 96 dpi gives 15 twips per pixel, 120 dpi gives 12. Without a screen, or with a dpi of 0, 96
    // stands in, so the division is always defined.
    const double dpi = screen ? screen->logicalDotsPerInchX() : 96.0;
    twips_per_pixel_ = 1440.0 / (dpi > 0 ? dpi : 96.0);

    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, qcolor(kTeal));
    setPalette(p);

    title_ =
        flat_label(this, "Label1", QStringLiteral("ＭＩＲＥＬＴ９５．ＥＸＥ"), qcolor(kYellow));
    QFont title_font;
    title_font.setFamilies({QStringLiteral("IPAMincho"), QStringLiteral("IPAPMincho"),
                            QStringLiteral("Noto Serif CJK JP"), QStringLiteral("serif")});
    title_font.setStyleHint(QFont::Serif);
    title_font.setPointSizeF(18);
    title_font.setBold(true);
    title_font.setUnderline(true);
    title_->setFont(title_font);
    title_->setAlignment(Qt::AlignCenter);
    title_->setGeometry(px(180), px(360), px(4680), px(600));

    version_ =
        flat_label(this, "Label2", QStringLiteral("Version 1.3　(1998.2)\n作成: Mirelt95 project"),
                   qcolor(kWhite));
    version_->setGeometry(px(648), px(1152), px(4200), px(560));

    credit_ = flat_label(
        this, "Label3", QStringLiteral("FAT クラスタ配置ビューア\nLinux / Qt 版: Mirelt95 project"),
        qcolor(kWhite));
    credit_->setGeometry(px(600), px(1776), px(4300), px(480));

    image1_ = flat_label(this, "Image1", QString(), qcolor(kWhite));
    // Painted at the label's own pixel size, 32 at 96 dpi, so it is neither cropped nor scaled.
    image1_->setPixmap(paint_program_icon(px(480)));
    image1_->setGeometry(px(1056), px(2352), px(480), px(480));

    command1_ = new QPushButton(QStringLiteral("OK"), this);
    command1_->setObjectName(QStringLiteral("Command1"));
    // The flat look: a plain one-pixel border instead of the style's bevel.
    command1_->setStyleSheet(
        QStringLiteral("QPushButton { background: #c0c0c0; color: black; border: 1px solid black; }"
                       "QPushButton:focus { border: 2px solid black; }"
                       "QPushButton:pressed { background: #a0a0a0; }"));
    command1_->setDefault(true);
    command1_->setGeometry(px(2088), px(2280), px(684), px(540));
    command1_->setFocusPolicy(Qt::StrongFocus);
    // OK only hides the box: the same object can be shown again, with its position kept.
    connect(command1_, &QPushButton::clicked, this, &QWidget::hide);
    setWindowIcon(program_icon());

    // The design size is the outer size, frame included; the controls stay whole.
    OuterSize::Design design;
    // These callbacks capture this and convert on each call, so they must not run once the box is
    // gone.
    design.outer = [this] {
        return QSize(px(kAboutBoxTwips.width()), px(kAboutBoxTwips.height()));
    };
    // QRect's right and bottom are the last pixels inside, hence the + 1. At 96 dpi the credit
    // label reaches furthest right (40 + 287) and the icon lowest (157 + 32), so the least size is
    // 327 by 189 + 6 = 195.
    design.least = [this] {
        return QSize(childrenRect().right() + 1, childrenRect().bottom() + 1 + px(kMarginTwips));
    };
    design.fixed = true;
    // Centred when it loads, again once the frame is known (by its outer size then);
    // later showings keep wherever the user moved it.
    design.framed = [this] { centre_on_screen(); };
    new OuterSize(*this, std::move(design));
    centre_on_screen();
    command1_->setFocus();
}

// Works on the whole screen, panels included, and on the box with its frame as far as that is
// known. Without a screen the box stays where it is.
void AboutBox::centre_on_screen() {
    QScreen* shown_on = parentWidget() && parentWidget()->screen()
                            ? parentWidget()->screen()
                            : QGuiApplication::primaryScreen();
    if (!shown_on) return;
    const QRect area = shown_on->geometry();
    const QSize outer = frameGeometry().size();
    // The horizontal ratio serves both axes: 1920 pixels at 15 are 28800 twips.
    const QSize screen_twips(static_cast<int>(std::lround(area.width() * twips_per_pixel_)),
                             static_cast<int>(std::lround(area.height() * twips_per_pixel_)));
    const QSize box_twips(static_cast<int>(std::lround(outer.width() * twips_per_pixel_)),
                          static_cast<int>(std::lround(outer.height() * twips_per_pixel_)));
    const QPoint at = centred_twips(screen_twips, box_twips);
    // The centred point counts from the screen's corner, so the screen's own origin is added;
    // otherwise a box for a second monitor would land on the first.
    move(area.x() + px(at.x()), area.y() + px(at.y()));
}

// Rounds to the nearest pixel: at 15 twips per pixel, 648 gives 43 and 4300 gives 287. Positions
// and sizes are rounded separately, so edges can differ by a pixel from the rounded sum.
int AboutBox::px(int twips) const {
    return static_cast<int>(std::lround(twips / twips_per_pixel_));
}

}  // namespace mirelt
