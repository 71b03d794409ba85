#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Llama/TinyLanguageModels.hpp"
#include "tests/Support/Models/ModelFixtures.hpp"
#include "tests/Support/Process/RunShell.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using testsupport::TinyLanguageModels;
using testsupport::writeModel;

struct ToolRun {
    int exitCode = -1;
    std::string output;
};

// Runs the tool with its caches in `cacheHome`, keeping both of its output streams.
ToolRun runTool(const fs::path& cacheHome, const std::string& arguments) {
    const std::string command = "XDG_CACHE_HOME='" + cacheHome.string() + "' '" +
                                ORLUNE_REWRITE_MODEL_TOOL + "' " + arguments + " 2>&1";
    testsupport::ShellRun shell = testsupport::runShell(command);
    ToolRun run;
    run.exitCode = shell.exitCode;
    // The log's own lines (on standard error where no journal runs) are not the tool's output.
    std::istringstream lines(shell.output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("dev.eriverizav.ori [")) {
            run.output += line + "\n";
        }
    }
    return run;
}

TEST(RewriteModelTool, ShowsChecksAndRemovesTheCachedModel) {
    const testsupport::TempDirectory home("orlune-rewrite-tool");
    const ModelCacheLayout layout(home.path() / "dev.eriverizav.ori" / "models");
    const std::string model = "--model mlx-community/gemma-3-1b-it-4bit";

    const ToolRun empty = runTool(home.path(), "status " + model);
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.output,
              "model: mlx-community/gemma-3-1b-it-4bit (Gemma 3 1B \u00B7 GGUF (4-bit))\n"
              "runtime: available\n"
              "folder: " +
                  (layout.root() / "mlx-community/gemma-3-1b-it-4bit").string() +
                  "\n"
                  "cache: absent\n"
                  "settings: Not downloaded \u00B7 ~0.8 GB\n");

    // A GGUF file under the pinned name, complete by its size but not the pinned file.
    const ModelFolder folder =
        writeModel(layout, "mlx-community/gemma-3-1b-it-4bit",
                   {{"gemma-3-1b-it-Q4_K_M.gguf", std::string(1'000'000, 'g')}});
    EXPECT_NE(runTool(home.path(), "status " + model).output.find("cache: healthy\n"),
              std::string::npos);
    const ToolRun unpinned = runTool(home.path(), "verify " + model);
    EXPECT_EQ(unpinned.exitCode, 1);
    EXPECT_EQ(unpinned.output, "The model file gemma-3-1b-it-Q4_K_M.gguf failed its integrity "
                               "check (hash mismatch).\n");

    EXPECT_EQ(runTool(home.path(), "remove " + model).exitCode, 0);
    EXPECT_FALSE(fs::exists(folder.path()));
}

TEST(RewriteModelTool, RewritesASentenceOnceWithAModelFile) {
    const testsupport::TempDirectory home("orlune-rewrite-tool");
    const ToolRun run =
        runTool(home.path(),
                "rewrite --gguf '" + TinyLanguageModels::rewriteModel().string() + "' hello world");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "loading Qwen3 1.7B \u00B7 GGUF (4-bit)\u2026\nHello, world.\n");
    // Nothing of the run is left in the user's cache.
    EXPECT_FALSE(fs::exists(home.path() / "dev.eriverizav.ori" / "models"));

    const ToolRun missing = runTool(home.path(), "rewrite hello");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.output, "loading Qwen3 1.7B \u00B7 GGUF (4-bit)\u2026\nThe saved model needs "
                              "a download or repair. Open Settings to continue.\n");
    EXPECT_EQ(runTool(home.path(), "rewrite").exitCode, 2);
}

TEST(RewriteModelTool, DownloadsNothingWithoutConsentOrForAnUnknownModel) {
    const testsupport::TempDirectory home("orlune-rewrite-tool");
    const ToolRun unconsented = runTool(home.path(), "download");
    EXPECT_EQ(unconsented.exitCode, 2);
    EXPECT_EQ(unconsented.output, "Downloading ~1.1 GB needs your consent: add --consent.\n");

    const ToolRun unknown = runTool(home.path(), "download --consent --model ../../x");
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.output.rfind(
                  "--model ../../x: this model is not in the catalogue of rewrite models:\n", 0),
              0u);
    EXPECT_NE(unknown.output.find("mlx-community/Qwen3-1.7B-4bit"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(home.path()));
}

} // namespace
} // namespace orlune
