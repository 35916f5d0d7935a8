#pragma once

// "File/Path Name" (Text10): a path too long for the box shows its start and its end with
// "…" between, fitted to the box's width at its font whenever either changes; the whole
// path is the box's tooltip. While the box has the focus it holds the whole path, so
// what is selected and copied is the path itself.

#include <QObject>
#include <QString>

class QLineEdit;

namespace mirelt {

class PathBox : public QObject {
  public:
    // Watches `box` and is deleted with it.
    explicit PathBox(QLineEdit* box);

    void set_text(const QString& whole);
    const QString& text() const { return whole_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void show_text();

    QLineEdit* box_;
    QString whole_;
};

}  // namespace mirelt
