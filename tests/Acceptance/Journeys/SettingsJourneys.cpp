// The settings pane of the running application, read through the accessibility bus: the tray's
// "Open Settings…" shows it, and its landing and every page have every control named, with a role,
// reached by Tab.

#include "tests/Acceptance/Harness/Audit.hpp"
#include "tests/Acceptance/Journeys/Journey.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"

#include <gtest/gtest.h>

namespace orlune::acceptance {
namespace {

// The destination row of the landing whose title is `title` ("Privacy & Data, On-device…").
Element destinationRow(const Element& window, const std::string& title) {
    for (const Element& button : findAll(window, {.role = "push button"})) {
        if (button.name().rfind(title + ", ", 0) == 0) {
            return button;
        }
    }
    return {};
}

TEST_F(Journey, TheSettingsPaneIsNamedAndReachedByTabFromOutside) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_TRUE(tray_.click("Open Settings\u2026"));
    const Element heading =
        waitFor(app_->process().accessible(), {.role = "heading", .name = "Settings"}, 60s);
    ASSERT_TRUE(heading) << "no settings landing";
    const Element window = heading.window();
    ASSERT_TRUE(destinationRow(window, "Dictation"));
    EXPECT_FALSE(destinationRow(window, "Keyboard")) << "no keyboard page on the desktop";
    EXPECT_FALSE(destinationRow(window, "Account")) << "no account page where nobody can sign in";
    EXPECT_EQ(describe(auditWindow(window, keyboard_)), "");

    for (const std::string title :
         {"Dictation", "Polish & Style", "Global shortcut", "Library", "Privacy & Data"}) {
        SCOPED_TRACE(title);
        const Element row = destinationRow(window, title);
        ASSERT_TRUE(row);
        ASSERT_TRUE(row.act("Press"));
        ASSERT_TRUE(waitFor(window, {.role = "heading", .name = title}, 30s))
            << "the page did not open";
        EXPECT_EQ(describe(auditWindow(window, keyboard_)), "");
        const Element back = waitFor(window, {.role = "push button", .name = "Back to Settings"});
        ASSERT_TRUE(back);
        ASSERT_TRUE(back.act("Press"));
        ASSERT_TRUE(waitFor(window, {.role = "heading", .name = "Settings"}, 30s));
    }
}

// Polishing switched to an API by keys: the "API polishing" section takes the place of the
// on-device model, and the page with it keeps every control named and reached by Tab.
TEST_F(Journey, TheAPIPolishingSectionIsNamedAndReachedByTab) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_TRUE(tray_.click("Open Settings\u2026"));
    const Element heading =
        waitFor(app_->process().accessible(), {.role = "heading", .name = "Settings"}, 60s);
    ASSERT_TRUE(heading) << "no settings landing";
    const Element window = heading.window();
    ASSERT_TRUE(destinationRow(window, "Polish & Style").act("Press"));
    ASSERT_TRUE(waitFor(window, {.role = "heading", .name = "Polish & Style"}, 30s));

    // The engines are one Tab stop, the chosen one; the arrow keys choose the API.
    const auto engine = [&](const std::string& prefix) {
        for (const Element& option : findAll(window, {.role = "radio button"})) {
            if (option.name().starts_with(prefix)) {
                return option;
            }
        }
        return Element();
    };
    ASSERT_TRUE(engine("API / server")) << "the page offers no API polishing";
    ASSERT_TRUE(tabTo(engine("On-device"), keyboard_)) << "Tab never reached the engines";
    ASSERT_TRUE(keyboard_.press("Down"));
    ASSERT_TRUE(desktoptest::spinUntil([&] { return engine("API / server").is("checked"); }))
        << "Down did not choose the API";
    const Element provider = waitFor(window, {.role = "combo box", .label = "Provider"}, 30s);
    ASSERT_TRUE(provider) << "no \"API polishing\" section on the page";
    EXPECT_TRUE(waitFor(window, {.role = "push button", .name = "Test"}));
    EXPECT_EQ(describe(auditWindow(window, keyboard_)), "");
}

} // namespace
} // namespace orlune::acceptance
