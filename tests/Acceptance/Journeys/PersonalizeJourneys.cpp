// The main window's Style, Dictionary and Snippets panes seen from outside the process, through
// the accessibility bus: chosen from the sidebar with the keyboard, each pane's controls are
// named, have a role and are reached by Tab.

#include "tests/Acceptance/Journeys/Journey.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <gtest/gtest.h>

namespace orlune::acceptance {
namespace {

TEST_F(Journey, ThePersonalizationPanesAreNamedAndReachedByTabFromOutside) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const Element window = mainWindow();
    ASSERT_TRUE(window) << "no main window";
    struct Step {
        const char* pane;
        int downs;
        const char* action;
        // The add sheet's title, what goes into its first field and its expansion, and the list
        // it fills; none for the style pane, whose cards always show.
        const char* sheet = nullptr;
        const char* typed = nullptr;
        const char* expansion = nullptr;
        const char* list = nullptr;
    };
    // The sidebar's order: History, Notes, Style, Dictionary, Snippets, Settings.
    for (const Step step :
         {Step{"Style", 2, "Add style"},
          Step{"Dictionary", 3, "Add word", "Add word", "Acme", nullptr, "Words"},
          Step{"Snippets", 4, "Add snippet", "Add snippet", "sig", "Best regards", "Snippets"}}) {
        SCOPED_TRACE(step.pane);
        ASSERT_TRUE(focusWindow(window));
        // The sidebar's list has the focus when the window gets it, and again once the audit's
        // Tab has gone round.
        const Element panes = waitFor(window, {.role = "list", .name = "Panes"});
        ASSERT_TRUE(panes);
        ASSERT_TRUE(desktoptest::spinUntil([&] { return panes.is("focused"); }, 10s));
        ASSERT_TRUE(keyboard_.press("Home"));
        for (int i = 0; i < step.downs; ++i) {
            ASSERT_TRUE(keyboard_.press("Down"));
        }
        ASSERT_TRUE(waitFor(window, {.role = "push button", .name = step.action}, 30s))
            << "the pane did not show";
        EXPECT_EQ(describe(auditWindow(window, keyboard_)), "");
        if (step.sheet == nullptr) {
            continue;
        }
        // Ctrl+N opens the add sheet, a window of its own: audited, filled in and saved, the
        // pane shows its filter bar and list, audited in turn.
        ASSERT_TRUE(focusWindow(window));
        ASSERT_TRUE(keyboard_.press("ctrl+n"));
        const Element sheet =
            waitFor(app_->process().accessible(), {.role = "dialog", .name = step.sheet}, 30s);
        ASSERT_TRUE(sheet) << "no add sheet";
        EXPECT_EQ(describe(auditWindow(sheet, keyboard_)), "");
        ASSERT_TRUE(focusWindow(sheet));
        const Element first = waitFor(sheet, {.role = "text"});
        ASSERT_TRUE(first);
        first.grabFocus();
        ASSERT_TRUE(keyboard_.type(step.typed));
        if (step.expansion != nullptr) {
            ASSERT_TRUE(keyboard_.press("Tab"));
            ASSERT_TRUE(keyboard_.type(step.expansion));
            ASSERT_TRUE(keyboard_.press("shift+Tab"));
        }
        ASSERT_TRUE(keyboard_.press("Return"));
        ASSERT_TRUE(waitFor(window, {.role = "list", .name = step.list}, 30s)) << "not saved";
        EXPECT_EQ(describe(auditWindow(window, keyboard_)), "");
    }
}

} // namespace
} // namespace orlune::acceptance
