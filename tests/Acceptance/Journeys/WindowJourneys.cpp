// The main window from outside the process: opened from the tray's menu, every control named,
// with a role and reached by Tab, and "Open Settings…" selecting the Settings pane.

#include "tests/Acceptance/Journeys/Journey.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <gtest/gtest.h>

#include <algorithm>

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

// How many of the application's lines hold `text`.
std::size_t said(VeskApplication& app, const std::string& text) {
    app.process().poll();
    const auto& lines = app.process().lines();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
        return l.find(text) != std::string::npos;
    }));
}

// Ctrl+W closes the main window; the first close of the run says that dictation keeps running
// in the tray and how to come back, the next says nothing; the tray brings the window back.
TEST_F(Journey, ClosingTheWindowSaysOnceThatDictationRunsOnInTheTray) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const Element app = app_->process().accessible();
    const Element window = waitFor(app, {.role = "frame", .name = "Orlune"}, 60s);
    ASSERT_TRUE(window) << "no main window";
    const std::string line = "Dictation keeps running in the tray";
    for (int close = 0; close < 2; ++close) {
        SCOPED_TRACE(close);
        const Element shown = waitFor(app, {.role = "frame", .name = "Orlune"}, 60s);
        ASSERT_TRUE(shown);
        ASSERT_TRUE(focusWindow(shown));
        ASSERT_TRUE(spinUntil([&] { return shown.is("active"); }, 10s));
        ASSERT_TRUE(keyboard_.press("ctrl+w"));
        ASSERT_TRUE(spinUntil([&] { return !find(app, {.role = "frame", .name = "Orlune"}); }, 30s))
            << "Ctrl+W did not close the window";
        ASSERT_TRUE(spinUntil([&] { return said(*app_, line) >= 1; }, 30s)) << "nothing said";
        EXPECT_EQ(said(*app_, line), 1u) << "said more than once";
        EXPECT_TRUE(tray_.waitForEntry("Start Dictation")) << "the application did not run on";
        ASSERT_TRUE(tray_.click("Open Orlune"));
    }
}

} // namespace
} // namespace orlune::acceptance
