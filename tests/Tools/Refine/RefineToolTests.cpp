#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace orlune {
namespace {

struct ToolRun {
    int exitCode = -1;
    std::string output;
};

// A file of this test's own: ctest runs the tests of one executable side by side.
std::filesystem::path testFile(const std::string& suffix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::path(::testing::TempDir()) /
           (std::string("refine-") + info->name() + "-" + suffix);
}

// Runs the tool with `input` on standard input; the arguments are fixed by the tests.
ToolRun runTool(const std::string& arguments, const std::string& input) {
    const auto inputFile = testFile("input.txt");
    std::ofstream(inputFile) << input;
    const std::string command = std::string("'") + ORLUNE_REFINE_TOOL + "' " + arguments + " < '" +
                                inputFile.string() + "' 2>/dev/null";
    ToolRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.output.append(buffer.data(), n);
    }
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(RefineTool, CleansStandardInputAndListsTheStages) {
    const ToolRun run = runTool("", "um so it costs twelve dollars fifty cents\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "so it costs $12.50\napplied stages: disfluency, entities, whitespace\n");
}

TEST(RefineTool, UsesTheVocabularyFile) {
    const auto vocabulary = testFile("vocabulary.json");
    std::ofstream(vocabulary) << R"({"words": [{"term": "Kubernetes"}],
                                     "snippets": [{"shortcut": "/sig", "expansion": "Best, Ada"}]})";
    const ToolRun run = runTool("--vocabulary '" + vocabulary.string() + "'",
                                "deploy it on kubernetes slash sig\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("Kubernetes"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Best, Ada"), std::string::npos) << run.output;
}

TEST(RefineTool, RefusesBadInputWithExitCodeTwo) {
    const auto broken = testFile("broken.json");
    std::ofstream(broken) << "{bad";
    EXPECT_EQ(runTool("--vocabulary '" + broken.string() + "'", "hi\n").exitCode, 2);
    EXPECT_EQ(runTool("--style nonsense", "hi\n").exitCode, 2);
    EXPECT_EQ(runTool("--frobnicate", "hi\n").exitCode, 2);
}

} // namespace
} // namespace orlune
