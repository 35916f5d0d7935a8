#include "shell/user_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>
#include <algorithm>

namespace mirelt {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

QStringList qt_name_filters(const std::string& filter) {
    const QStringList parts = qs(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        patterns = patterns.trimmed();
        // A description that already ends in its patterns, as "テキストファイル(*.MXT)"
        // does, is shown as it stands: the dialog matches names without regard to case.
        const QString& text = parts[i];
        if (text.endsWith(QLatin1Char(')')) &&
            text.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')'), Qt::CaseInsensitive)) {
            filters << text;
            continue;
        }
        filters << text + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    if (parts.size() % 2 == 1 && !parts.back().isEmpty()) filters << parts.back();
    return filters;
}

std::unique_ptr<QFileDialog> make_open_file_dialog(QWidget* parent, const std::string& filter,
                                                   const std::string& start_name,
                                                   const std::string& start_dir) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    if (!start_dir.empty()) dialog->setDirectory(qs(start_dir));
    // Native dialogs differ in how they match patterns; ours ignores case like the
    // original platform, so a scanner's "MIRELT_C.MXT" shows under "*.mxt".
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ReadOnly);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(qt_name_filters(filter));
    dialog->setFilter(QDir::AllDirs | QDir::Files | QDir::Drives | QDir::NoDot);
    dialog->selectFile(qs(start_name));
    // The size, type and date columns as wide as their texts (Japanese dates are wider
    // than Qt's guesses); the name takes the rest.
    dialog->setViewMode(QFileDialog::Detail);
    if (auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = view->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    return dialog;
}

std::string QtUserDialogs::open_file(const std::string& filter, const std::string& start_name,
                                     const std::string& start_dir) {
    auto dialog = make_open_file_dialog(parent_, filter, start_name, start_dir);
    if (dialog->exec() != QDialog::Accepted) return {};
    const QStringList files = dialog->selectedFiles();
    return files.isEmpty() ? std::string() : files.front().toStdString();
}

std::string QtUserDialogs::input_box(const std::string& prompt, const std::string& title,
                                     const std::string& default_answer) {
    QInputDialog dialog(parent_);
    dialog.setWindowTitle(qs(title));
    dialog.setLabelText(qs(prompt));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(qs(default_answer));
    // Wide enough to show a whole proposed path (a program directory can be deep).
    const QFontMetrics metrics(dialog.font());
    const int wanted =
        metrics.horizontalAdvance(qs(default_answer)) + 8 * metrics.averageCharWidth();
    const QScreen* screen = dialog.screen();
    const int limit = screen ? screen->availableGeometry().width() * 4 / 5 : 1000;
    dialog.resize(std::clamp(wanted, 360, std::max(360, limit)), dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.textValue().toStdString();
}

bool QtUserDialogs::ask_yes_no(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::NoIcon, qs(title), qs(text), QMessageBox::Yes | QMessageBox::No,
                    parent_);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void QtUserDialogs::message_box(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kApplicationTitle), qs(text),
                    QMessageBox::Ok, parent_);
    box.exec();
}

}  // namespace mirelt
