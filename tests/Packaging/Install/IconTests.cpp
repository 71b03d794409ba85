// The application icon: found by the name the desktop entry gives, through the hicolor theme,
// at the sizes menus, docks and software centres ask for.

#include "tests/Packaging/Install/InstalledTree.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QStringList>
#include <QSvgRenderer>
#include <filesystem>

namespace orlune::packagingtest {
namespace {

const std::vector<int> kSizes{16, 22, 24, 32, 48, 64, 128, 256, 512};

QString path(const std::filesystem::path& file) {
    return QString::fromStdString(file.string());
}

// Some pixel is not fully transparent.
bool drawn(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                return true;
            }
        }
    }
    return false;
}

// The icon theme Qt reads for the process, put back after the test.
class ThemeSearch {
public:
    ThemeSearch()
        : paths_(QIcon::themeSearchPaths())
        , name_(QIcon::themeName()) {}
    ~ThemeSearch() {
        QIcon::setThemeSearchPaths(paths_);
        QIcon::setThemeName(name_);
    }
    ThemeSearch(const ThemeSearch&) = delete;
    ThemeSearch& operator=(const ThemeSearch&) = delete;

private:
    QStringList paths_;
    QString name_;
};

TEST(ApplicationIcon, TheDesktopEntrysIconResolvesThroughTheHicolorThemeAtEverySize) {
    const QString name = QString::fromStdString(readDesktopEntry(desktopEntry())["Icon"]);
    ASSERT_FALSE(name.isEmpty());
    // The theme's index comes from the system, alone in a folder of its own, so that the icon
    // can only come from the installed tree (not from a copy installed on this machine).
    const std::filesystem::path systemIndex = "/usr/share/icons/hicolor/index.theme";
    ASSERT_TRUE(std::filesystem::exists(systemIndex)) << "scripts/install-deps installs it";
    const testsupport::TempDirectory index("orlune-hicolor-index");
    std::filesystem::create_directories(index.path() / "hicolor");
    std::filesystem::copy_file(systemIndex, index.path() / "hicolor/index.theme");

    const ThemeSearch restore;
    QIcon::setThemeSearchPaths({path(installed("usr/share/icons")), path(index.path())});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    const QIcon icon = QIcon::fromTheme(name);
    ASSERT_FALSE(icon.isNull()) << name.toStdString() << " is not in the theme";
    const QList<QSize> available = icon.availableSizes();
    for (const int size : kSizes) {
        EXPECT_TRUE(available.contains(QSize(size, size))) << size;
        const QPixmap pixmap = icon.pixmap(QSize(size, size));
        EXPECT_EQ(pixmap.size(), QSize(size, size));
        EXPECT_TRUE(drawn(pixmap.toImage())) << size;
    }
}

// The tray's monochrome icons (the names the tray asks the theme for) resolve through the
// same theme, from its symbolic folder, and draw at the panel's sizes.
TEST(ApplicationIcon, TheTraysSymbolicIconsResolveThroughTheHicolorTheme) {
    const std::filesystem::path systemIndex = "/usr/share/icons/hicolor/index.theme";
    ASSERT_TRUE(std::filesystem::exists(systemIndex)) << "scripts/install-deps installs it";
    const testsupport::TempDirectory index("orlune-hicolor-index");
    std::filesystem::create_directories(index.path() / "hicolor");
    std::filesystem::copy_file(systemIndex, index.path() / "hicolor/index.theme");

    const ThemeSearch restore;
    QIcon::setThemeSearchPaths({path(installed("usr/share/icons")), path(index.path())});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    for (const char* name :
         {"dev.eriverizav.ori-symbolic", "dev.eriverizav.ori-warning-symbolic"}) {
        SCOPED_TRACE(name);
        const QIcon icon = QIcon::fromTheme(QString::fromUtf8(name));
        ASSERT_FALSE(icon.isNull()) << "not in the theme";
        EXPECT_EQ(icon.name(), QString::fromUtf8(name));
        for (const int size : {16, 22, 24, 32}) {
            EXPECT_TRUE(drawn(icon.pixmap(QSize(size, size)).toImage())) << size;
        }
    }
}

TEST(ApplicationIcon, EachPNGIsDrawnAtItsOwnSizeAndTheSVGReads) {
    const std::string name = readDesktopEntry(desktopEntry())["Icon"];
    const std::filesystem::path theme = installed("usr/share/icons/hicolor");
    for (const int size : kSizes) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        const QImage image(path(theme / folder / "apps" / (name + ".png")));
        EXPECT_EQ(image.size(), QSize(size, size)) << folder;
        EXPECT_TRUE(drawn(image)) << folder;
    }
    const QSvgRenderer scalable(path(theme / "scalable/apps" / (name + ".svg")));
    EXPECT_TRUE(scalable.isValid());
}

} // namespace
} // namespace orlune::packagingtest
