// The share menu that stands in for the platform's share sheet, and the frame clock.

#include "Core/Paths/PrivateDirectory.hpp"
#include "KitTestSupport.hpp"
#include "OrluneUI/Kit/DisplayFrameClock.hpp"
#include "OrluneUI/Kit/OrluneClipboard.hpp"
#include "OrluneUI/Kit/ShareHandoff.hpp"
#include "OrluneUI/Kit/ShareMenu.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>

namespace orlune {
namespace {

class RecordingClipboard final : public ClipboardWriting {
public:
    bool accepts = true;
    std::vector<std::string> texts;
    std::vector<QImage> images;
    bool writeText(const std::string& text) override {
        texts.push_back(text);
        return accepts;
    }
    bool writeImage(const QImage& image) override {
        images.push_back(image);
        return accepts;
    }
};

class RecordingDestinations final : public ShareDestinations {
public:
    std::optional<std::filesystem::path> saveTo;
    bool opens = true;
    std::vector<QString> suggested;
    std::vector<QString> filters;
    std::vector<std::filesystem::path> opened;
    std::vector<QString> failures;
    std::optional<std::filesystem::path> chooseSaveFile(QWidget*, const QString& name,
                                                        const QString& filter) override {
        suggested.push_back(name);
        filters.push_back(filter);
        return saveTo;
    }
    bool openWithDefaultApplication(const std::filesystem::path& file) override {
        opened.push_back(file);
        return opens;
    }
    void reportFailure(QWidget*, const QString& message) override { failures.push_back(message); }
};

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Fixture {
    QTemporaryDir dir;
    test::Window w;
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    std::shared_ptr<RecordingDestinations> destinations = std::make_shared<RecordingDestinations>();
    QWidget* anchor = new QWidget(&w.root);

    std::filesystem::path folder() const { return dir.path().toStdString(); }
    Fixture() {
        ShareServices::set(&w.root, ShareServices{clipboard, destinations, folder() / "handoff"});
    }
};

TEST(ShareMenu, OffersCopySaveAndOpenWithIdentifiers) {
    Fixture f;
    ShareMenu menu(ShareContent::ofText("hello"), f.anchor);
    std::vector<std::pair<QString, QString>> entries;
    for (QAction* a : menu.actions()) {
        entries.emplace_back(a->text(), a->objectName());
    }
    EXPECT_EQ(entries, (std::vector<std::pair<QString, QString>>{
                           {"Copy", "share.copy"},
                           {QString::fromUtf8("Save as File\u2026"), "share.saveAsFile"},
                           {"Open in Default Application", "share.openInDefaultApplication"}}));
    EXPECT_EQ(menu.accessibleName(), "Share");
}

TEST(ShareMenu, CopyWritesTheTextOrTellsWhenTheClipboardRefuses) {
    Fixture f;
    ShareMenu menu(ShareContent::ofText("hello"), f.anchor);
    menu.actions()[0]->trigger();
    EXPECT_EQ(f.clipboard->texts, std::vector<std::string>{"hello"});
    EXPECT_TRUE(f.destinations->failures.empty());
    f.clipboard->accepts = false;
    EXPECT_FALSE(menu.copy());
    EXPECT_EQ(f.destinations->failures.size(), 1u);
}

TEST(ShareMenu, SaveWritesTheTextAtomicallyAndPrivatelyWhereTheUserPicked) {
    Fixture f;
    ShareMenu menu(ShareContent::ofText("Grüße\nline two"), f.anchor);
    EXPECT_FALSE(menu.saveAsFile()) << "a cancelled choice saves nothing";
    EXPECT_TRUE(f.destinations->failures.empty()) << "and is no failure";
    EXPECT_EQ(f.destinations->suggested, std::vector<QString>{"Text.txt"});
    EXPECT_EQ(f.destinations->filters, std::vector<QString>{"Text (*.txt)"});

    f.destinations->saveTo = f.folder() / "note.txt";
    EXPECT_TRUE(menu.saveAsFile());
    EXPECT_EQ(contents(*f.destinations->saveTo), "Grüße\nline two");
    struct stat st {};
    ASSERT_EQ(::stat(f.destinations->saveTo->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    f.destinations->saveTo = f.folder() / "missing" / "folder" / "note.txt";
    EXPECT_FALSE(menu.saveAsFile());
    ASSERT_EQ(f.destinations->failures.size(), 1u);
    EXPECT_TRUE(f.destinations->failures[0].startsWith(QString::fromUtf8("Couldn\u2019t save")));
}

TEST(ShareMenu, OpenHandsAPrivateCopyToTheDefaultApplication) {
    Fixture f;
    ShareMenu menu(ShareContent::ofImage(QImage(2, 2, QImage::Format_RGB32), QByteArray("PNGDATA"),
                                         "png", "Flowchart"),
                   f.anchor);
    ASSERT_TRUE(menu.openInDefaultApplication());
    ASSERT_EQ(f.destinations->opened.size(), 1u);
    const std::filesystem::path file = f.destinations->opened[0];
    EXPECT_EQ(file.parent_path(), f.folder() / "handoff");
    EXPECT_EQ(file.extension(), ".png");
    EXPECT_EQ(contents(file), "PNGDATA");
    EXPECT_TRUE(isPrivateDirectory(file.parent_path()));

    // A copy no application took is removed at once: only the first stays.
    f.destinations->opens = false;
    EXPECT_FALSE(menu.openInDefaultApplication());
    EXPECT_EQ(f.destinations->failures.size(), 1u);
    ASSERT_EQ(f.destinations->opened.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(f.destinations->opened[1]));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

// Copies stay while the other application may read them: the start sweeps every copy, the quit
// those older than a minute; a link among them goes itself, not what it points to.
TEST(ShareHandoff, SweepsTheCopiesLeftBehind) {
    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    const std::filesystem::path folder = root / "Shared";
    std::error_code error;
    const auto fresh = ShareHandoff::write(folder, "fresh.txt", "note", error);
    const auto old = ShareHandoff::write(folder, "old.txt", "note", error);
    ASSERT_TRUE(fresh && old) << error.message();
    const auto twoMinutesAgo = std::filesystem::last_write_time(*old) - std::chrono::minutes(2);
    std::filesystem::last_write_time(*old, twoMinutesAgo);
    std::ofstream(root / "elsewhere.txt") << "keep";
    std::filesystem::create_symlink(root / "elsewhere.txt", folder / "link");
    // Old as its target is, the link itself is new.
    std::filesystem::last_write_time(folder / "link", twoMinutesAgo);

    ShareHandoff::sweep(folder, ShareHandoff::kQuitAge);
    EXPECT_TRUE(std::filesystem::exists(*fresh));
    EXPECT_FALSE(std::filesystem::exists(*old));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link"));
    ShareHandoff::sweep(folder, {});
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(contents(root / "elsewhere.txt"), "keep");
}

// Under a shared temporary folder the folder above the copies is checked too: one that another
// user owns or anyone may enter is not written into.
TEST(ShareHandoff, WritesOnlyIntoFoldersOfThisUser) {
    QTemporaryDir dir;
    const std::filesystem::path above = std::filesystem::path(dir.path().toStdString()) / "tmp";
    std::filesystem::create_directory(above);
    std::filesystem::permissions(above, std::filesystem::perms::all);
    std::error_code error;
    ASSERT_TRUE(ShareHandoff::write(above / "Shared", "a.txt", "x", error)) << error.message();
    EXPECT_EQ(std::filesystem::status(above).permissions(), std::filesystem::perms::owner_all)
        << "narrowed";
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(above.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(ShareHandoff::write(above / "Shared", "b.txt", "x", error));
        EXPECT_FALSE(std::filesystem::exists(above / "Shared" / "b.txt"));
    }
    std::filesystem::remove_all(above / "Shared");
    std::filesystem::create_symlink(dir.path().toStdString(), above / "Shared");
    EXPECT_FALSE(ShareHandoff::write(above / "Shared", "c.txt", "x", error));
}

TEST(ShareMenu, ImagesCopyAsPicturesAndSaveUnderTheirTitle) {
    Fixture f;
    QImage picture(3, 3, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ShareMenu menu(ShareContent::ofImage(picture, QByteArray("JPEGDATA"), "jpg", "Go creative"),
                   f.anchor);
    EXPECT_TRUE(menu.copy());
    ASSERT_EQ(f.clipboard->images.size(), 1u);
    EXPECT_EQ(f.clipboard->images[0], picture);
    EXPECT_TRUE(f.clipboard->texts.empty());
    f.destinations->saveTo = f.folder() / "out.jpg";
    EXPECT_TRUE(menu.saveAsFile());
    EXPECT_EQ(f.destinations->suggested.back(), "Go creative.jpg");
    EXPECT_EQ(f.destinations->filters.back(), "Images (*.jpg)");
    EXPECT_EQ(contents(*f.destinations->saveTo), "JPEGDATA");
}

TEST(OrluneClipboard, AnImageReplacesEverythingElse) {
    QGuiApplication::clipboard()->setText("old text");
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(OrluneClipboard::system()->writeImage(picture));
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(now, nullptr);
    EXPECT_TRUE(now->hasImage());
    EXPECT_FALSE(now->hasText());
    EXPECT_FALSE(OrluneClipboard::system()->writeImage(QImage())) << "nothing to put there";
}

TEST(DisplayFrameClock, TicksAtTheScreenRateOnlyWhileRunning) {
    test::Window w;
    int frames = 0;
    DisplayFrameClock clock(&w.root, [&] { ++frames; });
    const double rate = w.root.screen()->refreshRate();
    EXPECT_EQ(clock.intervalMilliseconds(),
              static_cast<int>(std::floor(1000 / (rate >= 1 ? rate : 60))));
    EXPECT_FALSE(clock.isRunning());
    clock.setRunning(true);
    EXPECT_TRUE(clock.isRunning());
    clock.setRunning(true);
    EXPECT_TRUE(clock.isRunning()) << "starting again keeps the timer";
    clock.setRunning(false);
    EXPECT_FALSE(clock.isRunning());
    EXPECT_EQ(frames, 0);
}

} // namespace
} // namespace orlune
