#include "Core/Paths/BundledRuntimeFolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace orlune {
namespace {

namespace fs = std::filesystem;

TEST(BundledRuntimeFolder, ABuildTreeLooksBesideItselfAnInstallOnlyUnderItsPrefix) {
    using Places = BundledRuntimeFolder::Places;
    const struct {
        Places places;
        std::optional<fs::path> folder;
    } cases[] = {
        {{"/home/me/src/build/ci", true, "../lib/orlune-vesk"},
         fs::path("/home/me/src/build/ci/llama-runtime")},
        {{"/usr/bin", false, "../lib/x86_64-linux-gnu/orlune-vesk"},
         fs::path("/usr/lib/x86_64-linux-gnu/orlune-vesk/llama-runtime")},
        {{"/opt/orlune/bin", false, "../lib/orlune-vesk"},
         fs::path("/opt/orlune/lib/orlune-vesk/llama-runtime")},
        // Without its own folder the program finds nothing, not the current folder's.
        {{"", false, "../lib/orlune-vesk"}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BundledRuntimeFolder::resolve(c.places, "llama-runtime"), c.folder)
            << c.places.programFolder;
    }
}

// The test programs run from the build folder, which the build marks as a build tree.
TEST(BundledRuntimeFolder, ThisBuildsProgramsKnowTheyRunFromTheBuildTree) {
    const BundledRuntimeFolder::Places places = BundledRuntimeFolder::places();
    EXPECT_TRUE(places.inBuildTree);
    EXPECT_EQ(BundledRuntimeFolder::folder("speech-runtime"),
              fs::canonical(ORLUNE_BINARY_DIR) / "speech-runtime");
    EXPECT_TRUE(places.installedFromPrograms.is_relative());
}

} // namespace
} // namespace orlune
