// orlune-vesk starts on the private desktop with a tray: its icon's menu lists its actions, and
// a second start hands its command to the running instance.

#include "tests/Acceptance/Journeys/Journey.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orlune::acceptance {
namespace {

TEST_F(Journey, TheApplicationStartsAndItsTrayMenuListsItsActions) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    EXPECT_EQ(tray_.visibleLabels(),
              (std::vector<std::string>{"Ctrl+Shift+Space to dictate", "Start Dictation",
                                        "Open Orlune", "Open Settings\u2026",
                                        "Import Audio File\u2026", "Quit Orlune"}));
    // The status line says how to start; it is no command.
    const std::vector<TrayMenuItem> items = tray_.menu();
    ASSERT_FALSE(items.empty());
    EXPECT_FALSE(items.front().enabled);
    const auto& lines = app_->process().lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("no tray") != l.npos; }),
              0);
}

TEST_F(Journey, ASecondInstanceForwardsToggleAndExitsWithZero) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    EXPECT_EQ(app_->runAgain({"--toggle"}), 0);
    // The running instance started a take: its menu offers to finish or cancel it.
    EXPECT_TRUE(tray_.waitForEntry("Finish Dictation", 60s));
    EXPECT_TRUE(tray_.waitForEntry("Cancel Dictation"));
    EXPECT_EQ(app_->runAgain({"--cancel"}), 0);
    EXPECT_TRUE(tray_.waitForEntry("Start Dictation", 60s));
    // A start without a command leaves the running instance alone.
    EXPECT_EQ(app_->runAgain({}), 0);
    EXPECT_TRUE(tray_.waitForEntry("Start Dictation"));
}

} // namespace
} // namespace orlune::acceptance
