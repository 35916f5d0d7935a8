#pragma once

// AboutBox, the "Version 情報" dialog, and the program's icon.

#include <QDialog>
#include <QIcon>
#include <QPoint>
#include <QSize>

class QLabel;
class QPushButton;

namespace mirelt {

// A little cluster map: coloured cells on black, as the map shows them.
QPixmap paint_program_icon(int size);
QIcon program_icon();

inline constexpr QSize kAboutBoxTwips{5040, 3108};

// left = (screen width − width) \ 2, top = (screen height − height) \ 2, in twips.
constexpr QPoint centred_twips(QSize screen, QSize box) {
    return {(screen.width() - box.width()) / 2, (screen.height() - box.height()) / 2};
}

class AboutBox : public QDialog {
    Q_OBJECT
  public:
    // Not modal; centres itself on the screen of `parent` (or the primary screen).
    explicit AboutBox(QWidget* parent = nullptr);

    // Twips per pixel of the screen it was laid out for (15 at 96 dpi).
    double twips_per_pixel() const { return twips_per_pixel_; }

    QLabel* title_label() const { return title_; }
    QLabel* version_label() const { return version_; }
    QLabel* credit_label() const { return credit_; }
    QLabel* image1() const { return image1_; }
    QPushButton* command1() const { return command1_; }

  private:
    int px(int twips) const;
    // left = (screen width − outer width) \ 2, and so down, in twips.
    void centre_on_screen();

    double twips_per_pixel_;
    QLabel* title_;
    QLabel* version_;
    QLabel* credit_;
    QLabel* image1_;
    QPushButton* command1_;
};

}  // namespace mirelt
