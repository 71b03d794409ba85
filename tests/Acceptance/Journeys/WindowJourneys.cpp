// The main window from outside the process: opened from the tray's menu, every control named,
// with a role and reached by Tab, and "Open Settings…" selecting the Settings pane.

#include "tests/Acceptance/Journeys/Journey.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <gtest/gtest.h>

namespace orlune::acceptance {
namespace {

using namespace std::chrono_literals;
using desktoptest::spinUntil;

TEST_F(Journey, TheMainWindowOpensFromTheTrayAndTheKeyboardReachesEveryControl) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_TRUE(tray_.click("Open Orlune"));
    const Element panes =
        waitFor(app_->process().accessible(), {.role = "list", .name = "Panes"}, 60s);
    ASSERT_TRUE(panes) << "no main window with its sidebar";
    const Element history = waitFor(panes, {.role = "list item", .name = "History"});
    ASSERT_TRUE(history);
    EXPECT_TRUE(history.is("selected"));
    EXPECT_EQ(describe(auditWindow(panes.window(), keyboard_)), "");

    // The tray's way to the settings selects them in the window.
    ASSERT_TRUE(tray_.click("Open Settings\u2026"));
    const Element settings = waitFor(panes, {.role = "list item", .name = "Settings"});
    ASSERT_TRUE(settings);
    EXPECT_TRUE(spinUntil([&] { return settings.is("selected"); }, 30s));
}

} // namespace
} // namespace orlune::acceptance
