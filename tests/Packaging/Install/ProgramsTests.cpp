// The installed programs: the application and the developer tools, and nothing the tests build.

#include "tests/Packaging/Install/InstalledTree.hpp"
#include "tests/Support/Process/RunShell.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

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

// The command users run is a small front; the application itself lives in a program folder of
// its own, where the installed front finds it by its path relative to the programs' folder.
TEST(InstalledPrograms, TheFrontStartsTheApplicationFromItsOwnProgramFolder) {
    const std::filesystem::path app =
        installed(std::filesystem::path("usr") / ORLUNE_INSTALL_LIBEXECDIR / "orlune-vesk" /
                  "orlune-vesk-app");
    ASSERT_TRUE(std::filesystem::is_regular_file(app)) << app;
    EXPECT_NE(std::filesystem::status(app).permissions() & std::filesystem::perms::others_exec,
              std::filesystem::perms::none);
    // Without a bus nobody can take a command, so the front becomes the application, which
    // then finds no display and says so: the message is the application's, not the front's.
    const testsupport::ShellRun run = testsupport::runShell(
        "env -u DISPLAY -u WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "
        "QT_QPA_PLATFORM=xcb '" +
        installed("usr/bin/orlune-vesk").string() + "' 2>&1");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("DISPLAY is not set"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("cannot start"), std::string::npos) << run.output;
}

} // namespace
} // namespace orlune::packagingtest

namespace orlune::packagingtest {
namespace {

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An installed program looks for its bundled runtimes only under its own prefix: no folder of
// the machine that built it (where anyone may later make one) is compiled into it.
TEST(InstalledPrograms, NameNoFolderOfTheBuild) {
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer records each compiled file's path, generated files' in the build
    // folder included, in the program it builds: names of its reports, not places looked in.
    // The optimised build, the one packaged, runs this test.
    GTEST_SKIP() << "a sanitizer build names its own build folder";
#endif
    const std::string build = std::filesystem::weakly_canonical(ORLUNE_BINARY_DIR).string();
    for (const auto& entry : std::filesystem::directory_iterator(installed("usr/bin"))) {
        EXPECT_EQ(bytesOf(entry.path()).find(build), std::string::npos) << entry.path();
    }
}

// Both on-device runtimes lie where the installed programs look for them.
TEST(InstalledPrograms, TheBundledRuntimesLieUnderTheLibraryFolder) {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(installed("usr/lib"))) {
        if (entry.path().parent_path().parent_path().filename() == "orlune-vesk") {
            found.insert(entry.path().parent_path().filename().string() + "/" +
                         entry.path().filename().string());
        }
    }
    for (const std::string file :
         {"speech-runtime/libsherpa-onnx-c-api.so", "llama-runtime/libllama.v0.5.0.so",
          "llama-runtime/libggml.v0.5.0.so", "llama-runtime/libggml-base.so",
          "llama-runtime/libggml-cpu-x64.so", "llama-runtime/LICENSE"}) {
        EXPECT_TRUE(found.contains(file)) << file;
    }
}

} // namespace
} // namespace orlune::packagingtest
