// The tray's first line tells the true cause of a take that cannot run: here, a desktop whose
// sound server does not answer, which is not a microphone permission on Linux.

#include "tests/Acceptance/Journeys/Journey.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

namespace orlune::acceptance {
namespace {

using desktoptest::spinUntil;

std::string statusLine(TrayHost& tray) {
    const std::vector<TrayMenuItem> items = tray.menu();
    return items.empty() ? std::string() : items.front().label;
}

TEST_F(Journey, WithoutASoundServerTheTraySaysSo) {
    // Only the application started now looks for its sound server there.
    const testsupport::ScopedEnvironment noServer(
        {{"PULSE_SERVER", (home_.path() / "no-sound-server").string()}});
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_TRUE(tray_.click("Start Dictation"));
    std::string line;
    const bool said = spinUntil(
        [&] {
            line = statusLine(tray_);
            return line.rfind("No sound server \u00B7 ", 0) == 0;
        },
        60s);
    EXPECT_TRUE(said) << "the tray said: " << line;
    EXPECT_EQ(line.find("Microphone access is off"), std::string::npos) << line;
}

} // namespace
} // namespace orlune::acceptance
