// The installed desktop entry, as the desktop's menu reads it.

#include "tests/Packaging/Install/InstalledTree.hpp"
#include "tests/Support/Process/RunShell.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace orlune::packagingtest {
namespace {

TEST(DesktopEntry, PassesDesktopFileValidate) {
    ASSERT_TRUE(hasProgram("desktop-file-validate")) << "scripts/install-deps installs it";
    const testsupport::ShellRun run =
        testsupport::runShell("desktop-file-validate '" + desktopEntry().string() + "' 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("error:"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("warning:"), std::string::npos) << run.output;
}

TEST(DesktopEntry, StartsAProgramThatTheInstallPutsInThePrefix) {
    std::map<std::string, std::string> keys = readDesktopEntry(desktopEntry());
    const std::string exec = keys["Exec"];
    const std::string program = exec.substr(0, exec.find(' '));
    ASSERT_FALSE(program.empty()) << "no Exec key";
    // A bare name, found on the PATH wherever the prefix is, never a build folder's path.
    EXPECT_EQ(program.find('/'), std::string::npos) << program;
    const std::filesystem::path file = installed("usr/bin") / program;
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    EXPECT_NE(std::filesystem::status(file).permissions() & std::filesystem::perms::others_exec,
              std::filesystem::perms::none)
        << file;
    EXPECT_EQ(keys["TryExec"], program);
}

} // namespace
} // namespace orlune::packagingtest
