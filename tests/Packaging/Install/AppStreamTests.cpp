// The installed AppStream metadata, as software centres read it.

#include "tests/Packaging/Install/InstalledTree.hpp"
#include "tests/Support/Process/RunShell.hpp"

#include <gtest/gtest.h>

namespace orlune::packagingtest {
namespace {

TEST(AppStreamMetadata, TheFileAndTheInstalledTreePassValidation) {
    ASSERT_TRUE(hasProgram("appstreamcli")) << "scripts/install-deps installs appstream";
    // The file on its own, with every remark; then the tree, where the metadata must find the
    // desktop entry it launches.
    const std::vector<std::string> commands{
        "appstreamcli validate --no-net --pedantic '" + metainfo().string() + "' 2>&1",
        "appstreamcli validate-tree --no-net '" + root().string() + "' 2>&1",
    };
    for (const std::string& command : commands) {
        const testsupport::ShellRun run = testsupport::runShell(command);
        EXPECT_EQ(run.exitCode, 0) << command << "\n" << run.output;
    }
}

} // namespace
} // namespace orlune::packagingtest
