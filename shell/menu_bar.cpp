/*
 * Fills a QMenuBar with named menus and entries and turns their triggers into calls on a
 * MenuCommands object. The constructor builds everything, connect_commands then wires it, and
 * show_display_mode and the begin_load and end_load pair adjust marks, visibility and enabling.
 * One counter tracks loads, so overlapping ones share a single disabled period.
 */
#include "shell/menu_bar.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace mirelt {

namespace {

QAction* add_entry(QMenu* menu, const char* name, const char* caption) {
    // A null caption makes a separator, which takes a name and an array slot too: in the first
    // menu 終了 is index 2, not 1.
    QAction* action = caption ? menu->addAction(QString::fromUtf8(caption)) : menu->addSeparator();
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QMenu* add_menu(QMenuBar& bar, const char* name, const char* caption) {
    QMenu* menu = bar.addMenu(QString::fromUtf8(caption));
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

// An entry on the bar itself, acting when clicked, without a list.
QAction* add_bar_entry(QMenuBar& bar, const char* name, const char* caption) {
    QAction* action = bar.addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}  // namespace

MenuBar::MenuBar(QMenuBar& bar) : bar_(bar) {
    get_clust_ = add_menu(bar, "get_clust", "クラスタ検索(&C)");
    serch_items_[0] = add_entry(get_clust_, "serchItem0", "検索(&S)");
    serch_items_[1] = add_entry(get_clust_, "serchItem1", nullptr);
    serch_items_[2] = add_entry(get_clust_, "serchItem2", "終了(&Q)");

    dsp_clust_ = add_bar_entry(bar, "dsp_clust", "クラスタ表示(&D)");

    dmode_ = add_menu(bar, "dmode", "表示モード(&M)");
    dmode_items_[0] = add_entry(dmode_, "dmodeItem0", "False(&F)");
    dmode_items_[1] = add_entry(dmode_, "dmodeItem1", nullptr);
    dmode_items_[2] = add_entry(dmode_, "dmodeItem2", "True(&T)");
    // Qt toggles a checkable entry before it reports the click; the display mode command
    // then sets both marks again through show_display_mode.
    for (int i : {0, 2}) dmode_items_[i]->setCheckable(true);

    save_bmp_ = add_bar_entry(bar, "save_bmp", "BMP保存(&S)");

    help_menu_ = add_menu(bar, "help_", "Ｈｅｌｐ(&H)");
    help_items_[0] = add_entry(help_menu_, "helpItem0", "Mirelt95について(&F)");
    help_items_[1] = add_entry(help_menu_, "helpItem1", nullptr);
    help_items_[2] = add_entry(help_menu_, "helpItem2", "トピックの検索(&T)");
    help_items_[3] = add_entry(help_menu_, "helpItem3", nullptr);
    help_items_[4] = add_entry(help_menu_, "helpItem4", "ヘルプの使い方(&U)");
    help_items_[5] = add_entry(help_menu_, "helpItem5", nullptr);
    help_items_[6] = add_entry(help_menu_, "helpItem6", "バージョン情報(&V)");

    // Comes last because it touches save_bmp_ and both checkable entries, which must exist by now.
    show_display_mode(0);
}

// Connections add up: a second call would make each click run its command twice.
void MenuBar::connect_commands(MenuCommands& commands) {
    MenuCommands* target = &commands;
    auto connect_array = [&](const auto& items, void (MenuCommands::*command)(int)) {
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            if (items[i]->isSeparator()) continue;
            // The slot copies target, command and i, since it runs after this function's locals
            // are gone.
            QObject::connect(items[i], &QAction::triggered, &bar_,
                             [target, command, i] { (target->*command)(i); });
        }
    };
    connect_array(serch_items_, &MenuCommands::serch_item);
    connect_array(dmode_items_, &MenuCommands::dmode_item);
    connect_array(help_items_, &MenuCommands::help_item);
    QObject::connect(dsp_clust_, &QAction::triggered, &bar_, [target] { target->dsp_clust(); });
    QObject::connect(save_bmp_, &QAction::triggered, &bar_, [target] { target->save_bmp(); });
}

void MenuBar::show_display_mode(int index) {
    if (index != 0 && index != 2) return;
    const bool persistent = index == 2;
    save_bmp_->setVisible(persistent);
    // setChecked emits toggled, not triggered, so setting the marks does not run the display mode
    // command again.
    dmode_items_[0]->setChecked(!persistent);
    dmode_items_[2]->setChecked(persistent);
}

void MenuBar::begin_load() {
    // Only the step from 0 to 1 disables and reports; a second load takes the count to 2 and
    // returns.
    if (++running_loads_ > 1) return;
    serch_items_[0]->setEnabled(false);
    dsp_clust_->setEnabled(false);
    if (load_listener_) load_listener_(true);
}

void MenuBar::end_load() {
    // An end with no load running returns before the decrement, so the count stays at 0. With two
    // loads, the first end leaves 1 and returns; the second reaches 0 and enables the entries.
    if (running_loads_ == 0 || --running_loads_ > 0) return;
    serch_items_[0]->setEnabled(true);
    dsp_clust_->setEnabled(true);
    if (load_listener_) load_listener_(false);
}

}  // namespace mirelt
