#pragma once

// The help window (not modal): a contents list, a keyword index narrowed by a search
// field, and the topic text with its links.

#include <QWidget>

#include "shell/help_file.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTextBrowser;

namespace mirelt {

class HelpWindow : public QWidget {
    Q_OBJECT
  public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Replaces the help text; the window keeps showing the same topic if it still exists.
    void set_help(HelpFile help);

    void show_contents();  // the topic list
    void show_search();    // the keyword index, its field focused
    void show_topic(const QString& id);
    // Back to the topic shown before the last one the user went to.
    void go_back();

    QString current_topic() const { return current_; }
    QTabWidget* tabs() const { return tabs_; }
    QListWidget* contents_list() const { return contents_; }
    QLineEdit* search_field() const { return search_; }
    QListWidget* keyword_list() const { return keywords_; }
    QListWidget* keyword_topics() const { return keyword_topics_; }
    QTextBrowser* topic_view() const { return view_; }
    QPushButton* back_button() const { return back_; }

  private:
    void fill_keywords();
    void fill_keyword_topics();
    void show_topic_index(int topic, bool remember = true);
    void bring_up();

    HelpFile help_;
    QString current_;
    bool placed_ = false;
    QTabWidget* tabs_;
    QListWidget* contents_;
    QLineEdit* search_;
    QListWidget* keywords_;
    QListWidget* keyword_topics_;
    QTextBrowser* view_;
    QPushButton* back_;
    QStringList history_;  // topic ids, the latest last
};

}  // namespace mirelt
