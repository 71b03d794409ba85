// The kit's fonts and symbols in the installed tree, where an installed program looks.

#include "OrluneUI/Kit/KitAssets.hpp"
#include "tests/Packaging/Install/InstalledTree.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace orlune::packagingtest {
namespace {

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(InstalledKitAssets, AnInstalledProgramFindsEveryFontAndSymbolBesideIt) {
    KitAssets::Places places = KitAssets::places();
    places.overridden.clear();
    places.programFolder = QString::fromStdString(installed("usr/bin").string());
    const std::filesystem::path found = KitAssets::resolve(places).toStdString();
    ASSERT_EQ(found, installed("usr/share/orlune-vesk/kit-assets"));

    const std::filesystem::path source = ORLUNE_KIT_ASSETS_DIR;
    ASSERT_TRUE(std::filesystem::is_directory(source / "fonts"))
        << "no kit assets in " << source << " (run scripts/install-kit-assets)";
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(source)) {
        if (!entry.is_regular_file() || entry.path().filename() == ".installed") {
            continue;
        }
        const std::filesystem::path copy = found / entry.path().lexically_relative(source);
        ASSERT_TRUE(std::filesystem::is_regular_file(copy)) << copy << " was not installed";
        EXPECT_EQ(contents(copy), contents(entry.path())) << copy;
        ++files;
    }
    EXPECT_GT(files, 0u);
    EXPECT_FALSE(std::filesystem::exists(found / ".installed"));
}

} // namespace
} // namespace orlune::packagingtest
