// Disk images added without editing a configuration file: dropped on the real window
// (drag enter and drop delivered to its window, as the window system delivers them), a
// map dropped loads, a partitioned image finds its partition and scans with the real
// mirelt7, a file that is no FAT volume adds nothing, and the added drives come back at
// the next start even when a configuration has taken a letter since.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QWindow>
#include <algorithm>

#include "app/viewer_arguments.h"
#include "app/viewer_start.h"
#include "drives/drive_list.h"
#include "drives/image_drives.h"
#include "launch/scan_dialog.h"
#include "shell/main_window.h"
#include "shell/window_menus.h"
#include "tests/launch/scan_test_support.h"
#include "tests/support/child.h"
#include "tests/support/program_dir.h"

namespace mirelt {
namespace {

void must(const std::string& command) {
    const test::ChildOutcome outcome = test::run_shell(command);
    ASSERT_EQ(outcome.status, 0) << command << ": " << outcome.out;
}

std::vector<std::string> list_texts(const MainWindow& window) {
    std::vector<std::string> texts;
    for (int i = 0; i < window.widgets().drive2->count(); ++i)
        texts.push_back(window.widgets().drive2->itemText(i).toStdString());
    return texts;
}

class ImageDrop : public testing::Test {
  protected:
    void SetUp() override {
        config_home = tmp.subdir("config");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_home));
        conf = config_home + "/mirelt95/drives.conf";
        app_dir = test::ProgramDir(tmp.file("app"), {MIRELT7_PATH}).path();
        floppy = tmp.path() + "/floppy.img";
        must("mkfs.fat -C -F 12 -n CONF " + floppy + " 1440 >/dev/null");
        test::write_file(app_dir + "/mtools.conf", "drive c: file=\"" + floppy + "\"\n");
    }
    void TearDown() override { qunsetenv("XDG_CONFIG_HOME"); }

    FormEnvironment environment() const {
        FormEnvironment env;
        env.screen_pixels = QSize(1024, 768);
        env.twips_per_pixel = 15;
        env.app_dir = app_dir;
        // The program directory's configuration and the test's drives.conf only: neither
        // the machine's mtools files nor its mounts.
        env.drive_sources = DriveSources{{app_dir + "/mtools.conf"}, "", conf};
        return env;
    }

    std::unique_ptr<MainWindow> start() {
        auto window = std::make_unique<MainWindow>(environment());
        window->set_message_sink([this](const std::string& text) { messages.push_back(text); });
        window->show();
        return window;
    }

    // Drag enter, then drop, at the middle of the cluster map: the window must take the
    // drop for its child.
    bool drop(MainWindow& window, const std::vector<std::string>& files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& f : files)
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
        data.setUrls(urls);
        QWindow* handle = window.windowHandle();
        const QWidget* map = window.findChild<QWidget*>("Picture1");
        const QPointF at = map->mapTo(&window, map->rect().center());
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &dropped);
        return dropped.isAccepted();
    }

    std::string make_image(const std::string& name, const std::string& label) {
        const std::string image = tmp.path() + "/" + name;
        must("mkfs.fat -C -F 16 -s 1 -n " + label + " '" + image + "' 8192 >/dev/null");
        return image;
    }

    test::TempDir tmp{"imagedrop"};
    std::string config_home, conf, app_dir, floppy;
    std::vector<std::string> messages;
};

TEST_F(ImageDrop, ADroppedImageBecomesTheNextFreeDriveSelectedAndKept) {
    const std::string image = make_image("stick one.img", "DROPPED");
    auto window = start();
    const char letter = next_free_letter(window->drives());
    ASSERT_NE(letter, 0);
    const std::string designator = std::string(1, letter) + ":";
    const std::size_t before = window->drives().size();

    ASSERT_TRUE(drop(*window, {image}));
    EXPECT_TRUE(messages.empty()) << messages.front();
    ASSERT_EQ(window->drives().size(), before + 1);
    const Drive* added = find_drive(window->drives(), designator);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->file, image);
    EXPECT_EQ(added->partition, 0);
    EXPECT_EQ(window->widgets().drive2->currentText().toStdString(),
              std::string(1, char(letter + 32)) + ": [stick one.img]");
    EXPECT_EQ(window->state().texts.cur_drive, designator);
    EXPECT_EQ(window->windowTitle().toStdString(), "ドライブ " + designator);
    EXPECT_EQ(test::read_file(conf),
              "drive " + std::string(1, char(letter + 32)) + ": file=\"" + image + "\"\n");

    // Dropped again, under another name: selected, not added twice.
    window->widgets().drive2->setCurrentIndex(0);
    ASSERT_TRUE(drop(*window, {tmp.path() + "/./stick one.img"}));
    EXPECT_EQ(window->drives().size(), before + 1);
    EXPECT_EQ(window->state().texts.cur_drive, designator);
    EXPECT_EQ(test::read_file(conf).size(),
              std::string("drive x: file=\"\"\n").size() + image.size());
}

// A partitioned image gets partition=1 and scans, as the user would go on, with the real
// scanner: the map of the partition's volume loads.
TEST_F(ImageDrop, APartitionedImageFindsItsPartitionAndScans) {
    const std::string image = tmp.path() + "/parted.img";
    const std::string part = tmp.path() + "/part.img";
    must("mkfs.fat -C -F 16 -s 1 -n INSIDE " + part + " 8192 >/dev/null");
    must("truncate -s 9437184 " + image);
    must("printf 'start=2048, size=16384, type=c\\n' | sfdisk -q " + image);
    must("dd if=" + part + " of=" + image + " bs=1M seek=1 conv=notrunc status=none");
    test::write_file(tmp.path() + "/f.txt", std::string(5000, 'f'));
    must("mcopy -i " + image + "@@1M " + tmp.path() + "/f.txt ::/INPART.TXT");

    auto window = start();
    const char letter = next_free_letter(window->drives());
    ASSERT_TRUE(drop(*window, {image}));
    ASSERT_TRUE(messages.empty()) << messages.front();
    const Drive* added = find_drive(window->drives(), std::string(1, letter));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->partition, 1);
    EXPECT_NE(test::read_file(conf).find("\" partition=1\n"), std::string::npos);

    window->menuBar()->findChild<QAction*>("serchItem0")->trigger();
    window->menus().scan_dialog()->findChild<QPushButton*>("Command1")->click();
    ASSERT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(window->state().drive.map_drive, std::string(1, letter) + ":");
    EXPECT_EQ(window->state().drive.total_clusters, 16223) << "the partition's FAT16 volume";
    EXPECT_EQ(window->state().stats.cat_table[7][1], 1) << "INPART.TXT";
}

// An SDXC card's image: exFAT in the basic data partition of a GUID partition table. The
// drop finds it and the real scanner maps it; the free count is the allocation bitmap's.
TEST_F(ImageDrop, AnExfatCardImageInAGuidPartitionTableIsAddedAndScans) {
    const std::string image = tmp.path() + "/sdxc card.img";
    const std::string part = tmp.path() + "/part.img";
    must("truncate -s 32M '" + part + "' && mkfs.exfat -c 4096 -L CARD '" + part + "' >/dev/null");
    must("truncate -s 35651584 '" + image + "'");
    must(
        "printf 'label: gpt\\nstart=2048, size=65536, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7\\n'"
        " | sfdisk -q '" +
        image + "'");
    must("dd if='" + part + "' of='" + image + "' bs=1M seek=1 conv=notrunc status=none");
    const std::string boot = test::read_file(part).substr(0, 512);
    const auto le32 = [&](std::size_t at) {
        return static_cast<std::int32_t>(static_cast<unsigned char>(boot[at]) |
                                         static_cast<unsigned char>(boot[at + 1]) << 8 |
                                         static_cast<unsigned char>(boot[at + 2]) << 16 |
                                         static_cast<unsigned char>(boot[at + 3]) << 24);
    };

    auto window = start();
    const char letter = next_free_letter(window->drives());
    ASSERT_TRUE(drop(*window, {image}));
    ASSERT_TRUE(messages.empty()) << messages.front();
    const Drive* added = find_drive(window->drives(), std::string(1, letter));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->partition, 1);

    window->menuBar()->findChild<QAction*>("serchItem0")->trigger();
    window->menus().scan_dialog()->findChild<QPushButton*>("Command1")->click();
    ASSERT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(window->state().drive.map_drive, std::string(1, letter) + ":");
    EXPECT_EQ(window->state().drive.total_clusters, le32(92)) << "the exFAT cluster count";
    EXPECT_EQ(window->state().drive.cluster_len, 4096);
    // mkfs.exfat's bitmap, up-case table and root hold the used clusters; all are listed.
    const auto& totals = window->state().stats.cat_table[7];
    EXPECT_EQ(window->state().drive.free_clusters, le32(92) - totals[kTotal]);
    EXPECT_EQ(totals[kFiles], 2) << "<Allocation Bitmap> and <Up-case Table>";
}

// mirelt95 IMAGE: the same as a drop, once the window is up; a file that is no FAT
// volume gives the window's message naming it.
TEST_F(ImageDrop, AnImageOnTheCommandLineIsAddedAndSelected) {
    const std::string image = make_image("card.img", "CMDLINE");
    const std::string not_fat = tmp.path() + "/notes.txt";
    test::write_file(not_fat, std::string(4096, 'x'));
    for (const std::string& file : {image, not_fat}) {
        SCOPED_TRACE(file);
        messages.clear();
        const ViewerArguments args = parse_viewer_arguments({file});
        ASSERT_EQ(args.action, ViewerArguments::Action::run);
        ASSERT_EQ(args.image_file, file);
        const auto window = start_viewer(args, environment());
        window->set_message_sink([this](const std::string& text) { messages.push_back(text); });
        const std::size_t before = window->drives().size();
        QCoreApplication::processEvents();  // the start's queued addition
        if (file == not_fat) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find("notes.txt"), std::string::npos) << messages[0];
            EXPECT_EQ(window->drives().size(), before);
            continue;
        }
        EXPECT_TRUE(messages.empty()) << messages.front();
        const Drive* added = drive_of_file(window->drives(), image);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(window->state().texts.cur_drive, added->designator());
        EXPECT_EQ(window->windowTitle().toStdString(), "ドライブ " + added->designator());
        EXPECT_NE(test::read_file(conf).find(image), std::string::npos);
    }
}

TEST_F(ImageDrop, AFileThatIsNoFatVolumeAddsNothing) {
    const std::string text = tmp.path() + "/notes.txt";
    test::write_file(text, std::string(2048, 'n'));
    auto window = start();
    const auto before = list_texts(*window);
    ASSERT_TRUE(drop(*window, {text}));
    ASSERT_EQ(messages.size(), 1u);
    // The reason in Japanese, as the first line is.
    EXPECT_EQ(messages[0], "ファイル " + text +
                               " をドライブに加えられません。\nFAT ボリュームではありません "
                               "(ブートセクタの値が FAT のものではありません)。");
    EXPECT_EQ(list_texts(*window), before);
    EXPECT_FALSE(test::exists(conf));
    // Shorter than a sector, and missing.
    const std::string scrap = tmp.path() + "/scrap.bin";
    test::write_file(scrap, std::string(100, 'n'));
    const std::string missing = tmp.path() + "/absent.img";
    for (const auto& [file, reason] :
         {std::pair{scrap, "FAT ボリュームではありません (1 セクタより短いファイルです)。"},
          std::pair{missing, "開けません: ファイルがありません。"}}) {
        messages.clear();
        ASSERT_TRUE(drop(*window, {file}));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "ファイル " + file + " をドライブに加えられません。\n" + reason);
    }
    EXPECT_EQ(list_texts(*window), before);
}

TEST_F(ImageDrop, ADroppedMapLoadsAsTheOpenCommandLoadsIt) {
    const std::string map = tmp.path() + "/saved.MXT";
    test::write_file(map, test::known_map("C:"));
    auto window = start();
    ASSERT_TRUE(drop(*window, {map}));
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_EQ(window->state().drive.map_drive, "C:");
    EXPECT_GT(window->state().drive.total_clusters, 0);
    EXPECT_EQ(window->state().texts.cur_drive, "C:");
    EXPECT_FALSE(test::exists(conf)) << "a map is not a drive";
}

// drives.conf gave the image D:; since then the program's mtools.conf has given D: to
// another image. At the next start both are there, the added one at the next free letter.
TEST_F(ImageDrop, AddedDrivesComeBackAfterARestartEvenWhenTheirLetterWasTaken) {
    const std::string image = make_image("kept.img", "KEPT");
    {
        auto window = start();
        ASSERT_TRUE(drop(*window, {image}));
        ASSERT_TRUE(messages.empty()) << messages.front();
    }
    const std::string first = test::read_file(conf);
    ASSERT_EQ(first.rfind("drive ", 0), 0u);
    const char letter = static_cast<char>(first[6] - 32);
    const std::string other = make_image("other.img", "OTHER");
    test::write_file(app_dir + "/mtools.conf", "drive c: file=\"" + floppy + "\"\ndrive " +
                                                   std::string(1, letter) + ": file=\"" + other +
                                                   "\"\n");
    auto window = start();
    const Drive* configured = find_drive(window->drives(), std::string(1, letter));
    ASSERT_NE(configured, nullptr);
    EXPECT_EQ(configured->file, other);
    const auto kept = std::find_if(window->drives().begin(), window->drives().end(),
                                   [&](const Drive& d) { return d.file == image; });
    ASSERT_NE(kept, window->drives().end());
    EXPECT_GT(kept->letter, letter);
    EXPECT_EQ(kept->origin, DriveOrigin::added);
}

}  // namespace
}  // namespace mirelt
