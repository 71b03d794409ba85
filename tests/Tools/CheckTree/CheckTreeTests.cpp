#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Process/RunShell.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using testsupport::runShell;
using testsupport::ShellRun;
using testsupport::TempDirectory;

const fs::path kSource = ORLUNE_SOURCE_DIR;

// A small tree of its own (not a git checkout) with the repository's formatting rules.
class SeededTree {
public:
    SeededTree()
        : dir_("orlune-check-tree") {
        fs::copy_file(kSource / ".clang-format", dir_.path() / ".clang-format");
        write("Core/Base/Clean.hpp", "#pragma once\n\nnamespace orlune {\n\nint clean();\n\n"
                                     "} // namespace orlune\n");
    }

    void write(const std::string& relative, const std::string& text) const {
        const fs::path file = dir_.path() / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    ShellRun check(const std::string& options = "") const {
        return runShell("python3 '" + (kSource / "scripts/check-tree").string() + "' --root '" +
                        dir_.path().string() + "' " + options + " 2>&1");
    }

private:
    TempDirectory dir_;
};

TEST(CheckTree, PassesOnACleanTree) {
    const SeededTree tree;
    const ShellRun run = tree.check();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("check-tree: ok"), std::string::npos) << run.output;
}

struct SeededFault {
    const char* name;
    const char* file;
    const char* text;
    const char* finding;
};

class CheckTreeFinds : public testing::TestWithParam<SeededFault> {};

TEST_P(CheckTreeFinds, TheSeededFault) {
    const SeededFault& fault = GetParam();
    const SeededTree tree;
    tree.write(fault.file, fault.text);
    const ShellRun run = tree.check();
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(std::string(fault.file) + ":"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(fault.finding), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, CheckTreeFinds,
    testing::Values(
        SeededFault{"IncludeFromAModuleAbove", "Core/Base/Bad.hpp",
                    "#pragma once\n\n#include \"OrluneSpeech/Audio/AudioEngine.hpp\"\n",
                    "Core includes OrluneSpeech/Audio/AudioEngine.hpp from OrluneSpeech"},
        SeededFault{"Sideways", "OrluneData/Store/Bad.cpp",
                    "#include \"Cleanup/Refiner/StagedTextRefiner.hpp\"\n",
                    "OrluneData includes Cleanup/Refiner/StagedTextRefiner.hpp from Cleanup"},
        SeededFault{"QtInTheEngine", "OrluneFeatures/Session/Bad.cpp", "#include <QString>\n",
                    "only OrluneUI and Orlune_Vesk use Qt"},
        SeededFault{
            "CoAwaitInAnIfCondition", "Core/Async/Bad.cpp",
            "Task<void> f() {\n    if (!co_await ready()) {\n        co_return;\n    }\n}\n",
            "a co_await in an if condition"},
        SeededFault{"BracedInitialiserInAnOperand", "Core/Async/Bad.cpp",
                    "Task<void> f() {\n    co_await save(Record{1, 2});\n}\n",
                    "a braced initialiser inside a co_await operand"},
        SeededFault{"ConditionalInAnOperand", "Core/Async/Bad.cpp",
                    "Task<void> f(bool c) {\n    co_await (c ? one() : two());\n}\n",
                    "a conditional operator ?: inside a co_await operand"},
        SeededFault{"Misformatted", "Core/Base/Bad.cpp", "int  f( ){return 1;}\n",
                    "not formatted as .clang-format says"}),
    [](const testing::TestParamInfo<SeededFault>& row) { return std::string(row.param.name); });

TEST(CheckTree, AllowsTheWaysTheManualShows) {
    const SeededTree tree;
    tree.write("Core/Async/Good.cpp", "Task<void> f(Stream<int> s, bool cached) {\n"
                                      "    const bool ok = co_await ready();\n"
                                      "    if (!ok) {\n"
                                      "        co_return;\n"
                                      "    }\n"
                                      "    while (auto v = co_await s.next()) {\n"
                                      "        use(*v);\n"
                                      "    }\n"
                                      "    Task<Page> page = cached ? fromCache() : fetch();\n"
                                      "    co_await std::move(page);\n"
                                      "    co_await run([&] { return cached ? 1 : 2; });\n"
                                      "    // if (co_await x) in a comment is no code\n"
                                      "}\n");
    tree.write("OrluneFeatures/Session/Good.cpp",
               "#include \"Core/Records/Dictation.hpp\"\n#include \"OrluneSpeech/Audio/A.hpp\"\n");
    const ShellRun run = tree.check();
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

} // namespace
} // namespace orlune
