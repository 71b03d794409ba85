// Started where there is no desktop (a console, an SSH session, a service), the application
// says so and exits with 1 instead of letting Qt abort it.

#include "Orlune_Vesk/App/DisplayAvailability.hpp"
#include "tests/Support/Process/RunShell.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace orlune {
namespace {

// The application started with `environment` in place of the display variables.
testsupport::ShellRun startWithout(const std::string& environment, const std::string& arguments) {
    return testsupport::runShell("env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                 environment + " '" + ORLUNE_VESK_BINARY + "' " + arguments +
                                 " </dev/null 2>&1");
}

TEST(NoDisplay, TheApplicationAndItsCommandsSayThatNoDisplayIsThereAndExitWithOne) {
    struct Case {
        std::string environment;
        std::string arguments;
        std::string says;
    };
    const std::string unset = "orlune-vesk: no display is available (WAYLAND_DISPLAY is not "
                              "set; DISPLAY is not set); start Orlune from a desktop session.\n";
    const std::vector<Case> cases{
        {"", "", unset},
        {"", "--toggle", unset},
        {"DISPLAY=:987", "",
         "orlune-vesk: no display is available (WAYLAND_DISPLAY is not set; the X display :987 "
         "does not answer); start Orlune from a desktop session.\n"},
        {"QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=wayland-77", "--start",
         "orlune-vesk: no display is available (DISPLAY is not set); start Orlune from a "
         "desktop session.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment + " " + c.arguments);
        const testsupport::ShellRun run = startWithout(c.environment, c.arguments);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(run.output, c.says);
    }
    // Bad usage is still told first, with or without a display.
    const testsupport::ShellRun usage = startWithout("", "--frobnicate");
    EXPECT_EQ(usage.exitCode, 2) << usage.output;
    EXPECT_NE(usage.output.find("usage: orlune-vesk"), std::string::npos) << usage.output;
}

TEST(NoDisplay, APlatformThatNeedsNoDesktopAndTheTestsXServerCountAsADisplay) {
    {
        const testsupport::ScopedEnvironment offscreen(
            {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", std::nullopt}});
        EXPECT_EQ(DisplayAvailability::unavailableReason(), std::nullopt);
    }
    if (std::getenv("DISPLAY") != nullptr) {
        const testsupport::ScopedEnvironment x11(
            std::vector<testsupport::ScopedEnvironment::Change>{{"QT_QPA_PLATFORM", "xcb"}});
        EXPECT_EQ(DisplayAvailability::unavailableReason(), std::nullopt);
    }
}

} // namespace
} // namespace orlune
