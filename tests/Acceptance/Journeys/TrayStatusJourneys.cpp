// The tray's first line tells the true cause of a take that cannot run: here, a desktop whose
// sound server does not answer, which is not a microphone permission on Linux.

#include "tests/Acceptance/Journeys/Journey.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <fstream>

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

// A library that cannot be opened makes the session temporary: the tray says so for as long
// as it lasts, every take's line says its dictation is not kept, and the first take says it
// where the application reports.
TEST_F(Journey, ALibraryThatKeepsNothingSaysSoInTheTrayAndAtTheFirstTake) {
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    const auto speech = server->makeSpeech("go forward ten meters", 3.0, home_.path());
    // A file where the data folder should be: the library cannot be created.
    std::ofstream(home_.path() / "data") << "not a folder";
    ASSERT_NO_FATAL_FAILURE(startApplication());
    std::string line;
    EXPECT_TRUE(spinUntil(
        [&] {
            line = statusLine(tray_);
            return line.rfind("Saving is unavailable \u00B7 ", 0) == 0;
        },
        30s))
        << "the tray said: " << line;

    ASSERT_TRUE(tray_.click("Start Dictation"));
    ASSERT_TRUE(spinUntil([&] { return server->recording(); }, 60s));
    {
        testsupport::PulseFeeder feeder(server->fifo(), speech);
        ASSERT_TRUE(feeder.wait());
    }
    ASSERT_TRUE(tray_.click("Finish Dictation"));
    EXPECT_TRUE(app_->process().waitForLine("this dictation will not be kept", 120s));
    EXPECT_TRUE(spinUntil(
        [&] {
            line = statusLine(tray_);
            return line.find("not kept after you quit") != std::string::npos;
        },
        30s))
        << "the tray said: " << line;
}

} // namespace
} // namespace orlune::acceptance
