// The installed programs: the application and the developer tools, and nothing the tests build.

#include "tests/Packaging/Install/InstalledTree.hpp"
#include "tests/Support/Process/RunShell.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace orlune::packagingtest {
namespace {

// Every folder of tools/ with a source file is a developer tool.
std::set<std::string> developerTools() {
    std::set<std::string> tools;
    for (const auto& folder :
         std::filesystem::directory_iterator(std::filesystem::path(ORLUNE_SOURCE_DIR) / "tools")) {
        if (!folder.is_directory()) {
            continue;
        }
        for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
            if (file.path().extension() == ".cpp") {
                tools.insert(folder.path().filename().string());
                break;
            }
        }
    }
    return tools;
}

TEST(InstalledPrograms, TheProgramsFolderHoldsTheApplicationAndEveryDeveloperTool) {
    std::set<std::string> expected = developerTools();
    ASSERT_FALSE(expected.empty());
    expected.insert("orlune-vesk");
    std::set<std::string> programs;
    for (const auto& entry : std::filesystem::directory_iterator(installed("usr/bin"))) {
        programs.insert(entry.path().filename().string());
        EXPECT_NE(entry.status().permissions() & std::filesystem::perms::others_exec,
                  std::filesystem::perms::none)
            << entry.path();
    }
    // The programs only the tests use (crash writers, test windows) stay out.
    EXPECT_EQ(programs, expected);
}

TEST(InstalledPrograms, TheInstalledApplicationAnswersHelp) {
    const testsupport::ShellRun run =
        testsupport::runShell("'" + installed("usr/bin/orlune-vesk").string() + "' --help 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.starts_with("usage: orlune-vesk")) << run.output;
}

} // namespace
} // namespace orlune::packagingtest
