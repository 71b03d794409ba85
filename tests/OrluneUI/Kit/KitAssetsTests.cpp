#include "OrluneUI/Kit/KitAssets.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace orlune {
namespace {

QString q(const std::filesystem::path& p) {
    return QString::fromStdString(p.string());
}

// The lookup order on real folders: a build folder, its assets, and installed prefixes.
class KitAssetsLookup : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(build() / "assets");
        std::filesystem::create_directories(build() / "root/usr/bin");
        std::filesystem::create_directories(dir_.path() / "opt/orlune/bin");
        std::filesystem::create_directory_symlink(build(), dir_.path() / "link-to-build");
    }

    std::filesystem::path build() const { return dir_.path() / "build"; }

    KitAssets::Places places(const std::filesystem::path& program) const {
        return KitAssets::Places{
            .overridden = {},
            .programFolder = q(program),
            .buildFolder = q(build()),
            .buildAssets = q(build() / "assets"),
            .installedFromPrograms = QStringLiteral("../share/orlune-vesk/kit-assets"),
        };
    }

    testsupport::TempDirectory dir_{"orlune-kit-assets"};
};

TEST_F(KitAssetsLookup, BuildFolderTreeAssetsElseBesideTheInstalledPrefix) {
    struct Case {
        const char* what;
        std::filesystem::path program;
        std::filesystem::path expected;
    };
    const std::vector<Case> cases{
        {"a program in its build folder", build(), build() / "assets"},
        {"the build folder reached through a link", dir_.path() / "link-to-build",
         build() / "assets"},
        {"the build folder written with a trailing ..", build() / "root/..", build() / "assets"},
        // A root installed inside the build folder is an install like any other.
        {"a DESTDIR root inside the build folder", build() / "root/usr/bin",
         build() / "root/usr/share/orlune-vesk/kit-assets"},
        {"/usr/bin", "/usr/bin", "/usr/share/orlune-vesk/kit-assets"},
        {"another prefix", dir_.path() / "opt/orlune/bin",
         dir_.path() / "opt/orlune/share/orlune-vesk/kit-assets"},
        // No answer from /proc: never the current folder.
        {"an unknown program folder", "", build() / "assets"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KitAssets::resolve(places(c.program)), q(c.expected)) << c.what;
    }
}

TEST_F(KitAssetsLookup, TheOverrideWinsWhereverTheProgramRuns) {
    for (const std::filesystem::path& program :
         {build(), std::filesystem::path("/usr/bin"), std::filesystem::path()}) {
        KitAssets::Places p = places(program);
        p.overridden = QStringLiteral("/somewhere/else");
        EXPECT_EQ(KitAssets::resolve(p), QStringLiteral("/somewhere/else")) << program;
    }
}

TEST_F(KitAssetsLookup, AnInstalledProgramIgnoresABuildFolderThatIsGone) {
    KitAssets::Places p = places("/usr/bin");
    p.buildFolder = q(dir_.path() / "removed-build");
    EXPECT_EQ(KitAssets::resolve(p), QStringLiteral("/usr/share/orlune-vesk/kit-assets"));
}

TEST(KitAssetsOfThisProcess, ATestInTheBuildFolderReadsTheTreesAssets) {
    const KitAssets::Places p = KitAssets::places();
    if (!p.overridden.isEmpty()) {
        GTEST_SKIP() << "ORLUNE_KIT_ASSETS is set";
    }
    EXPECT_EQ(KitAssets::directory(), p.buildAssets);
}

} // namespace
} // namespace orlune
