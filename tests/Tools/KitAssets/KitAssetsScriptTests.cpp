// scripts/install-kit-assets when npm fails, with a stand-in npm on the PATH: the step used to
// stop without a word. It shows npm's own error and what to do, and installs nothing.

#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Process/RunShell.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orlune {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = ORLUNE_SOURCE_DIR;

// Runs the script with `npm` (a shell script's body) first on the PATH.
testsupport::ShellRun installWith(const testsupport::TempDirectory& scratch,
                                  const std::string& npm) {
    const fs::path bin = scratch.path() / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "npm") << "#!/bin/sh\n" << npm;
    fs::permissions(bin / "npm", fs::perms::owner_all);
    return testsupport::runShell("PATH='" + bin.string() + ":'\"$PATH\" ORLUNE_KIT_ASSETS_DIR='" +
                                 (scratch.path() / "assets").string() + "' '" +
                                 (kSource / "scripts/install-kit-assets").string() +
                                 "' </dev/null 2>&1");
}

TEST(KitAssetsScript, WhenNpmFailsItShowsNpmsErrorAndWhatToDoAndInstallsNothing) {
    struct Case {
        const char* name;
        std::string npm;
        std::vector<std::string> says;
    };
    const std::vector<Case> cases{
        {"no network",
         "echo 'npm ERR! code ENOTFOUND' >&2\n"
         "echo 'npm ERR! network request to https://registry.npmjs.org failed' >&2\n"
         "exit 1\n",
         {"install-kit-assets: npm could not fetch @fontsource/schibsted-grotesk@5.3.0:\n",
          "    npm ERR! code ENOTFOUND\n",
          "    npm ERR! network request to https://registry.npmjs.org failed\n"}},
        {"no tarball written",
         "echo nothing-was-packed.tgz\nexit 0\n",
         {"install-kit-assets: npm could not fetch @fontsource/schibsted-grotesk@5.3.0:\n",
          "npm pack named no tarball it wrote (it printed \"nothing-was-packed.tgz\")\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::TempDirectory scratch("orlune-kit-assets");
        const testsupport::ShellRun run = installWith(scratch, c.npm);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        for (const std::string& line : c.says) {
            EXPECT_NE(run.output.find(line), std::string::npos) << line << "in\n" << run.output;
        }
        EXPECT_NE(run.output.find("Check the\nnetwork connection"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("run scripts/install-kit-assets again"), std::string::npos)
            << run.output;
        EXPECT_FALSE(fs::exists(scratch.path() / "assets"));
    }
}

} // namespace
} // namespace orlune
