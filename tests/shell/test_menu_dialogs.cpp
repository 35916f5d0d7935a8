// The Qt side of the dialogs seam: the open-file dialog's filter and what it offers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTreeView>

#include "app/qt_translation.h"
#include "shell/menu_commands.h"
#include "shell/user_dialogs.h"
#include "tests/support/qt_paths.h"

namespace mirelt {
namespace {

TEST(OpenFileDialog, FilterTextBecomesQtNameFilters) {
    // A description that names its own patterns does not get them repeated.
    EXPECT_EQ(qt_name_filters(kMapFileFilter), QStringList{"テキストファイル(*.MXT)"});
    EXPECT_EQ(qt_name_filters("Maps|*.mxt;*.txt|All|*"),
              (QStringList{"Maps (*.mxt *.txt)", "All (*)"}));
    EXPECT_EQ(qt_name_filters("Maps(*.txt)|*.mxt"), QStringList{"Maps(*.txt) (*.mxt)"});
}

// The file names the dialog's model lists in `dir`, once it has settled on `expected`
// entries (the model reads folders in the background).
QStringList listed_files(QFileSystemModel& model, const QString& dir, int expected) {
    const QModelIndex root = model.index(dir);
    (void)QTest::qWaitFor([&] { return model.rowCount(root) >= expected; }, 5000);
    QTest::qWait(50);  // let any further rows arrive, so extras show as a failure
    QStringList names;
    for (int i = 0; i < model.rowCount(root); ++i) {
        const QModelIndex index = model.index(i, 0, root);
        if (!model.isDir(index)) names << model.fileName(index);
    }
    names.sort();
    return names;
}

TEST(OpenFileDialog, OffersMapFilesWhateverTheCaseOfTheirExtension) {
    test::TempDir dir;
    for (const char* name : {"Mirelt_C.mxt", "MIRELT_D.MXT", "old.Mxt", "notes.txt", "mxt"}) {
        QFile f(test::qt_file(dir, name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // In Japanese, as the viewer shows it: its headings are wider than Qt's English ones.
    install_qt_japanese(*qApp);
    auto dialog = make_open_file_dialog(nullptr, kMapFileFilter, "", dir.path());
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(test::qt_path(dir)).absolutePath());
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(dialog->testOption(QFileDialog::ReadOnly));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog->selectedNameFilter(), "テキストファイル(*.MXT)");
    dialog->show();
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    model->setNameFilterDisables(false);  // drop the rows the filter rejects instead of greying
    EXPECT_EQ(listed_files(*model, test::qt_path(dir), 3),
              (QStringList{"MIRELT_D.MXT", "Mirelt_C.mxt", "old.Mxt"}));
    EXPECT_TRUE(dialog->selectedFiles().isEmpty() ||
                QFileInfo(dialog->selectedFiles().front()).isDir())
        << "the name field starts empty";
    // The details show each file's size, type and date whole, and their headings too.
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->isVisible()) << "the dialog shows its details";
    QCoreApplication::processEvents();
    const QModelIndex folder = model->index(test::qt_path(dir));
    const QFontMetrics metrics(view->font());
    for (int column = 1; column < model->columnCount(folder); ++column) {
        const int width = view->columnWidth(column);
        const QString heading = model->headerData(column, Qt::Horizontal).toString();
        EXPECT_LE(view->header()->fontMetrics().horizontalAdvance(heading), width)
            << heading.toStdString();
        for (int row = 0; row < model->rowCount(folder); ++row) {
            const QString text = model->index(row, column, folder).data().toString();
            EXPECT_LT(metrics.horizontalAdvance(text), width) << text.toStdString();
        }
    }
}

}  // namespace
}  // namespace mirelt
