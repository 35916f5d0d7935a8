/*
 * Shows help topics beside a contents list and a keyword search, with a history for going back.
 * The contents rows, keyword topics, links and back button all lead to show_topic_index, which
 * records the topic being left, renders the new one and marks it in the contents. Search text
 * fills the keyword list, whose current row fills the topic list below it. Refills block the
 * signals of the list they change, so they do not open topics by themselves. Until set_help
 * supplies topics, requests for one do nothing.
 */
#include "shell/help_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "mapdata/app_texts.h"

namespace mirelt {

namespace {

// Holds an index into help_.keywords in the keyword list, but an index into help_.topics in the
// list below it.
constexpr int kTopicRole = Qt::UserRole;

}  // namespace

// The controls start without a parent; the layouts, tabs and splitter bring them under this
// window, which then owns them.
HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      tabs_(new QTabWidget),
      contents_(new QListWidget),
      search_(new QLineEdit),
      keywords_(new QListWidget),
      keyword_topics_(new QListWidget),
      view_(new QTextBrowser),
      back_(new QPushButton(QStringLiteral("戻る(&B)"))) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QString::fromUtf8(kApplicationTitle) + QStringLiteral(" ヘルプ"));
    contents_->setObjectName(QStringLiteral("helpContents"));
    search_->setObjectName(QStringLiteral("helpSearch"));
    keywords_->setObjectName(QStringLiteral("helpKeywords"));
    keyword_topics_->setObjectName(QStringLiteral("helpKeywordTopics"));
    view_->setObjectName(QStringLiteral("helpTopic"));

    auto* contents_page = new QWidget;
    auto* contents_layout = new QVBoxLayout(contents_page);
    contents_layout->addWidget(new QLabel(QStringLiteral("トピックをクリックしてください。")));
    contents_layout->addWidget(contents_);

    auto* search_page = new QWidget;
    auto* search_layout = new QVBoxLayout(search_page);
    auto* search_label = new QLabel(QStringLiteral("キーワードの一部を入力してください(&K):"));
    search_label->setBuddy(search_);
    search_layout->addWidget(search_label);
    search_layout->addWidget(search_);
    search_layout->addWidget(keywords_, 3);
    search_layout->addWidget(new QLabel(QStringLiteral("トピック:")));
    search_layout->addWidget(keyword_topics_, 1);

    tabs_->addTab(contents_page, QStringLiteral("目次(&C)"));
    tabs_->addTab(search_page, QStringLiteral("キーワード(&I)"));

    // The browser would otherwise try to load "topic:" links itself; anchorClicked still arrives
    // and is handled below.
    view_->setOpenLinks(false);
    back_->setObjectName(QStringLiteral("helpBack"));
    back_->setEnabled(false);
    auto* topic_pane = new QWidget;
    auto* topic_layout = new QVBoxLayout(topic_pane);
    topic_layout->setContentsMargins(0, 0, 0, 0);
    topic_layout->addWidget(back_, 0, Qt::AlignLeft);
    topic_layout->addWidget(view_);
    auto* splitter = new QSplitter;
    splitter->addWidget(tabs_);
    splitter->addWidget(topic_pane);
    splitter->setStretchFactor(1, 2);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(splitter);
    resize(760, 520);

    connect(contents_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Rows are added in topic order, so a row number is also a topic index. Row -1 means
        // nothing is current.
        if (row >= 0) show_topic_index(row);
    });
    connect(search_, &QLineEdit::textChanged, this, [this] { fill_keywords(); });
    // Enter in the field opens the first match, as the list already shows it selected.
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        if (keyword_topics_->count() > 0) keyword_topics_->setCurrentRow(0);
        keyword_topics_->setFocus();
    });
    // Moving through the keywords only refills the topics below; opening one takes a click, an
    // activation or Enter in the field.
    connect(keywords_, &QListWidget::currentRowChanged, this, [this] { fill_keyword_topics(); });
    // Picking a keyword shows its first topic at once; the others stay listed below.
    connect(keywords_, &QListWidget::itemClicked, this, [this] {
        if (keyword_topics_->count() > 0) keyword_topics_->setCurrentRow(0);
    });
    // A double click can send both signals. The second finds row 0 already current, so the topic
    // is not opened again.
    connect(keywords_, &QListWidget::itemActivated, this, [this] {
        if (keyword_topics_->count() > 0) keyword_topics_->setCurrentRow(0);
    });
    connect(keyword_topics_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item) show_topic_index(item->data(kTopicRole).toInt());
    });
    // The keyword tab's access key takes the user straight to where they type.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) search_->setFocus(Qt::ShortcutFocusReason);
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    connect(back_, &QPushButton::clicked, this, [this] { go_back(); });
    connect(view_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // For "topic:using_help" the path is the id "using_help". Links with other schemes are
        // ignored.
        if (url.scheme() == QLatin1String("topic")) show_topic(url.path());
    });
}

void HelpWindow::set_help(HelpFile help) {
    help_ = std::move(help);
    // The shown topic is remembered by id, since its index may differ in the newly read file.
    // Clearing current_ keeps the reload out of the history.
    const QString keep = current_;
    current_.clear();
    {
        const QSignalBlocker block(contents_);
        contents_->clear();
        for (const HelpTopic& t : help_.topics) contents_->addItem(t.title);
    }
    fill_keywords();
    const int topic = help_.find(keep);
    // If the topic is gone, the first one is shown instead.
    show_topic_index(topic >= 0 ? topic : 0);
}

void HelpWindow::show_contents() {
    tabs_->setCurrentIndex(0);
    bring_up();
    contents_->setFocus();
}

void HelpWindow::show_search() {
    tabs_->setCurrentIndex(1);
    bring_up();
    search_->setFocus();
    search_->selectAll();
}

void HelpWindow::show_topic(const QString& id) {
    const int topic = help_.find(id);
    if (topic >= 0) show_topic_index(topic);
}

void HelpWindow::go_back() {
    // History holds ids, and a reload may have removed some. With a, x stored and x gone, x is
    // dropped and a is shown.
    while (!history_.isEmpty()) {
        const int topic = help_.find(history_.takeLast());
        if (topic >= 0) {
            // Not remembering the topic being left keeps Back from switching between the same two
            // topics.
            show_topic_index(topic, false);
            break;
        }
    }
    // Needed when no stored id was found and show_topic_index did not run.
    back_->setEnabled(!history_.isEmpty());
}

void HelpWindow::show_topic_index(int topic, bool remember) {
    if (topic < 0 || topic >= help_.topics.size()) return;
    const QString& id = help_.topics[topic].id;
    // Showing the current topic again adds nothing, so Back always leads to a different id than
    // the one recorded last.
    if (remember && !current_.isEmpty() && current_ != id) history_.append(current_);
    back_->setEnabled(!history_.isEmpty());
    current_ = id;
    view_->setHtml(topic_html(help_, topic));
    // Without the block, selecting the row would call this method a second time.
    const QSignalBlocker block(contents_);
    contents_->setCurrentRow(topic);
}

void HelpWindow::fill_keywords() {
    const QSignalBlocker block(keywords_);
    keywords_->clear();
    for (int k : matching_keywords(help_, search_->text())) {
        auto* item = new QListWidgetItem(help_.keywords[k].keyword, keywords_);
        // Row numbers count only the matches, so the real index is stored with the item: if
        // keywords 3 and 7 match, row 1 holds 7.
        item->setData(kTopicRole, k);
    }
    keywords_->setCurrentRow(keywords_->count() > 0 ? 0 : -1);
    // Signals are blocked here, so the row change does not refill the topics and it is done
    // directly.
    fill_keyword_topics();
}

void HelpWindow::fill_keyword_topics() {
    const QSignalBlocker block(keyword_topics_);
    keyword_topics_->clear();
    const QListWidgetItem* item = keywords_->currentItem();
    // No keyword matches, and the topic list stays empty.
    if (!item) return;
    for (int t : help_.keywords[item->data(kTopicRole).toInt()].topics) {
        auto* entry = new QListWidgetItem(help_.topics[t].title, keyword_topics_);
        entry->setData(kTopicRole, t);
    }
}

void HelpWindow::bring_up() {
    // Placed once only, so a window the user has moved stays there.
    if (!placed_) {
        // First showing: over the middle of the window it helps with.
        if (const QWidget* owner = parentWidget()) {
            QRect frame = frameGeometry();
            frame.moveCenter(owner->frameGeometry().center());
            move(frame.topLeft());
        }
        placed_ = true;
    }
    show();
    // show() alone does not restore a minimized window. Only that flag is removed, so a maximized
    // window stays maximized.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

}  // namespace mirelt
