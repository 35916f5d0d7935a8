#pragma once

// The questions the menu commands put to the user, behind one seam so that tests can
// answer them. Texts are UTF-8.

#include <QStringList>
#include <memory>
#include <string>

#include "mapdata/app_texts.h"

class QFileDialog;
class QWidget;

namespace mirelt {

class UserDialogs {
  public:
    virtual ~UserDialogs() = default;

    // Open-file dialog in `start_dir`. `filter` is "description|pattern[;pattern]" pairs
    // joined by "|"; returns the chosen path, or "" when cancelled.
    virtual std::string open_file(const std::string& filter, const std::string& start_name,
                                  const std::string& start_dir) = 0;
    // Input box; returns the answer, or "" when cancelled.
    virtual std::string input_box(const std::string& prompt, const std::string& title,
                                  const std::string& default_answer) = 0;
    // Yes/No question; true on Yes.
    virtual bool ask_yes_no(const std::string& text, const std::string& title) = 0;
    // Message with an OK button, titled with the application title "Mirelt95".
    virtual void message_box(const std::string& text) = 0;
};

// The dialogs of the window system, owned by `parent` (which may be null).
class QtUserDialogs : public UserDialogs {
  public:
    explicit QtUserDialogs(QWidget* parent) : parent_(parent) {}

    std::string open_file(const std::string& filter, const std::string& start_name,
                          const std::string& start_dir) override;
    std::string input_box(const std::string& prompt, const std::string& title,
                          const std::string& default_answer) override;
    bool ask_yes_no(const std::string& text, const std::string& title) override;
    void message_box(const std::string& text) override;

  private:
    QWidget* parent_;
};

// "テキストファイル(*.MXT)|*.mxt" -> Qt name filters "テキストファイル(*.MXT) (*.mxt)".
QStringList qt_name_filters(const std::string& filter);

// The open-file dialog as open_file shows it: Qt's own dialog (the same on every desktop),
// existing files only, no read-only box, patterns matched regardless of case.
std::unique_ptr<QFileDialog> make_open_file_dialog(QWidget* parent, const std::string& filter,
                                                   const std::string& start_name,
                                                   const std::string& start_dir);

}  // namespace mirelt
