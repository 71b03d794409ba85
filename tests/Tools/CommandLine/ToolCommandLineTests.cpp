// Every developer tool's command line as a user mistypes it: --help answers with the usage, an
// unknown option is refused before anything is opened or made, and a bad value is named.

#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Process/RunShell.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orlune {
namespace {

namespace fs = std::filesystem;

struct Tool {
    std::string name;
    // The exit status of bad usage.
    int badUsage = 2;
};

std::vector<Tool> tools() {
    std::vector<Tool> all{{"orlune-capture"},       {"orlune-dictate"},   {"orlune-import"},
                          {"orlune-keyboard-peer"}, {"orlune-note-sync"}, {"orlune-refine"},
                          {"orlune-rewrite-model"}, {"orlune-transcribe"}};
#ifdef ORLUNE_WITH_KIT_GALLERY
    all.push_back({"orlune-kit-gallery"});
#endif
    return all;
}

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// The session's runtime folder, as a desktop session has one (the tools make theirs inside it).
const fs::path& runtimeFolder() {
    static const testsupport::TempDirectory folder("orlune-tool-runtime");
    fs::permissions(folder.path(), fs::perms::owner_all);
    return folder.path();
}

// A tool run in `home`, which is also its working folder and holds its data, cache and
// configuration folders; both output streams are kept, and standard input is empty.
testsupport::ShellRun runTool(const fs::path& home, const std::string& tool,
                              const std::vector<std::string>& arguments) {
    std::string command = "cd " + quoted(home.string()) +
                          " && XDG_DATA_HOME=data XDG_CACHE_HOME=cache XDG_CONFIG_HOME=config "
                          "XDG_RUNTIME_DIR=" +
                          quoted(runtimeFolder().string()) + " " +
                          quoted(std::string(ORLUNE_TOOLS_DIR) + "/" + tool);
    for (const std::string& argument : arguments) {
        command += " " + quoted(argument);
    }
    return testsupport::runShell(command + " </dev/null 2>&1");
}

// What a run left in `folder`; empty when it made nothing there.
std::string madeIn(const fs::path& folder) {
    std::string made;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        made += entry.path().lexically_relative(folder).string() + " ";
    }
    return made;
}

TEST(ToolCommandLines, HelpAnswersWithTheUsageAndAnUnknownOptionMakesNothing) {
    for (const Tool& tool : tools()) {
        SCOPED_TRACE(tool.name);
        const testsupport::TempDirectory home("orlune-tool-options");
        const testsupport::ShellRun help = runTool(home.path(), tool.name, {"--help"});
        EXPECT_EQ(help.exitCode, 0) << help.output;
        EXPECT_NE(help.output.find("usage: " + tool.name), std::string::npos) << help.output;
        EXPECT_EQ(madeIn(home.path()), "") << "--help made something";

        for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--frobnicate"},
                                                          {"--frobnicate", "out"},
                                                          {"out", "--frobnicate"}}) {
            const testsupport::ShellRun refused = runTool(home.path(), tool.name, arguments);
            EXPECT_EQ(refused.exitCode, tool.badUsage) << refused.output;
            EXPECT_NE(refused.output.find(tool.name + ": unknown option --frobnicate\n"),
                      std::string::npos)
                << refused.output;
            EXPECT_NE(refused.output.find("usage: " + tool.name), std::string::npos)
                << refused.output;
        }
        EXPECT_EQ(madeIn(home.path()), "") << "a refused command line made something";
    }
}

TEST(ToolCommandLines, ABadValueIsNamedInTheError) {
    struct Case {
        std::string tool;
        std::vector<std::string> arguments;
        int status;
        std::string says;
    };
    std::vector<Case> cases{
        {"orlune-dictate",
         {"--seconds", "ten"},
         2,
         "orlune-dictate: --seconds takes a number of seconds above 0 and at most 3600, not "
         "\"ten\"\n"},
        {"orlune-dictate",
         {"--seconds", "4000"},
         2,
         "--seconds takes a number of seconds above 0 and at most 3600, not \"4000\""},
        {"orlune-dictate",
         {"--style", "loud"},
         2,
         "orlune-dictate: --style takes standard, crisp, friendly, formal or bullets, not "
         "\"loud\"\n"},
        {"orlune-dictate", {"--seconds"}, 2, "orlune-dictate: --seconds needs a value\n"},
        {"orlune-dictate",
         {"--seconds", "5", "--seconds", "6"},
         2,
         "orlune-dictate: --seconds is given twice\n"},
        {"orlune-import",
         {"--style", "loud", "take.wav"},
         2,
         "orlune-import: --style takes standard, crisp, friendly, formal or bullets, not "
         "\"loud\"\n"},
        {"orlune-import", {}, 2, "orlune-import: no file to import\n"},
        {"orlune-capture",
         {"--seconds", "0", "take.m4a"},
         2,
         "orlune-capture: --seconds takes a number of seconds above 0 and at most 3600, not "
         "\"0\"\n"},
        {"orlune-capture", {"--seconds", "3"}, 2, "orlune-capture: no file to write\n"},
        {"orlune-transcribe",
         {"take.wav", "--engine", "whisper"},
         2,
         "orlune-transcribe: --engine takes system, nemotron, parakeet, moonshine or online, "
         "not \"whisper\"\n"},
        {"orlune-transcribe",
         {"one.wav", "two.wav"},
         2,
         "orlune-transcribe: more than one file to transcribe\n"},
        {"orlune-rewrite-model",
         {"fetch"},
         2,
         "orlune-rewrite-model: the command takes status, verify, remove, download or rewrite, "
         "not \"fetch\"\n"},
        {"orlune-note-sync",
         {"sync"},
         2,
         "orlune-note-sync: the command takes status, enable, disable, run, setup, password or "
         "key, not \"sync\"\n"},
        {"orlune-note-sync",
         {"run", "--claim"},
         2,
         "orlune-note-sync: --claim goes with enable only\n"},
        {"orlune-keyboard-peer",
         {"take-turns", "many"},
         2,
         "orlune-keyboard-peer: take-turns takes a whole number of takes from 1, not \"many\"\n"},
        {"orlune-keyboard-peer",
         {"dictate", "finish-file", "soon"},
         2,
         "orlune-keyboard-peer: dictate takes a time-out in seconds above 0, not \"soon\"\n"},
        {"orlune-refine", {"--style", "loud"}, 2, "orlune-refine: unknown style \"loud\""},
    };
#ifdef ORLUNE_WITH_KIT_GALLERY
    cases.push_back({"orlune-kit-gallery",
                     {"one", "two"},
                     2,
                     "orlune-kit-gallery: more than one output folder\n"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool + " " + ::testing::PrintToString(c.arguments));
        const testsupport::TempDirectory home("orlune-tool-values");
        const testsupport::ShellRun run = runTool(home.path(), c.tool, c.arguments);
        EXPECT_EQ(run.exitCode, c.status) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(madeIn(home.path()), "") << "a refused command line made something";
    }
}

// A mistyped --sqlite path would become a new, empty record server, and the first run against
// it switches sync off: run and status refuse a server that is not there, and make nothing.
TEST(ToolCommandLines, NoteSyncRefusesARecordServerThatIsNotThereForRunAndStatus) {
    const testsupport::TempDirectory home("orlune-note-sync-path");
    fs::create_directories(home.path() / "servers");
    struct Case {
        std::string path;
        std::string says;
    };
    const std::vector<Case> cases{
        {(home.path() / "severs" / "records.sqlite").string(),
         "orlune-note-sync: there is no folder " + (home.path() / "severs").string() +
             " for the record server " + (home.path() / "severs" / "records.sqlite").string() +
             "; check the path given to --sqlite\n"},
        {(home.path() / "servers" / "record.sqlite").string(),
         "orlune-note-sync: there is no record server " +
             (home.path() / "servers" / "record.sqlite").string() +
             "; check the path given to --sqlite, or make the server with enable\n"},
    };
    for (const Case& c : cases) {
        for (const char* verb : {"run", "status"}) {
            SCOPED_TRACE(c.path + " " + verb);
            const testsupport::ShellRun run =
                runTool(home.path(), "orlune-note-sync", {"--sqlite", c.path, verb});
            EXPECT_EQ(run.exitCode, 2) << run.output;
            EXPECT_EQ(run.output, c.says);
            EXPECT_FALSE(fs::exists(c.path));
            EXPECT_FALSE(fs::exists(home.path() / "severs"));
            EXPECT_FALSE(fs::exists(home.path() / "data")) << "the library was opened";
        }
    }
}

} // namespace
} // namespace orlune
