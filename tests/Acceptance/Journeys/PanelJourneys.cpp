// The tray's panel, opened by a click on the icon (the stand-in tray host activates it, as a
// panel passes a left click on): its record button dictates from the private sound server's
// pipe source, the cleaned text waits in the panel and is typed nowhere, Copy puts it on the
// clipboard and Paste delivers it into the field that had the focus before the panel opened;
// Escape and a click elsewhere close the panel.

#include "tests/Acceptance/Journeys/Journey.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"

#include <gtest/gtest.h>

#include <iostream>

namespace orlune::acceptance {
namespace {

using desktoptest::spinFor;
using desktoptest::spinUntil;

const std::string kBefore = "on the clipboard before the take";
const Match kRecord{.role = "push button", .name = "Dictate, then copy"};
const Match kStop{.role = "push button", .name = "Stop dictation"};

class PanelJourney : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        server_ = testsupport::PulseTestServer::fromEnvironment();
        ORLUNE_REQUIRE_PULSE(server_);
        ASSERT_NO_FATAL_FAILURE(startApplication());
        window_ = std::make_unique<Application>(textWindow("notes"));
        ASSERT_TRUE(window_->waitForLine("ready"));
        ASSERT_TRUE(window_->focus());
        field_ = waitFor(window_->accessible(), {.role = "text"});
        ASSERT_TRUE(field_) << "the test window's field is not on the accessibility bus";
        ASSERT_TRUE(spinUntil([&] { return field_.is("focused"); }));
        setClipboard(kBefore);
    }

    // A click on the tray icon at this point of the screen (the pointer is there, as it is
    // when a person clicks); the panel's record button once it shows.
    Element openPanel(int x, int y) {
        EXPECT_EQ(desktoptest::xdotool({"mousemove", std::to_string(x), std::to_string(y)}), 0);
        EXPECT_TRUE(tray_.activate(x, y));
        return waitFor(app_->process().accessible(), kRecord, 60s);
    }

    // Waits until nothing of the panel shows any more.
    bool panelClosed() {
        return spinUntil(
            [&] {
                return !find(app_->process().accessible(), kRecord) &&
                       !find(app_->process().accessible(), kStop);
            },
            30s);
    }

    // Speaks once the application's microphone is open.
    void speak(const std::filesystem::path& speech) {
        ASSERT_TRUE(spinUntil([&] { return server_->recording(); }, 60s))
            << "the application never opened the microphone";
        testsupport::PulseFeeder feeder(server_->fifo(), speech);
        ASSERT_TRUE(feeder.wait());
        spinFor(300ms); // the last buffers reach the recogniser
    }

    // Dictates from the panel's record button; the saved text.
    std::string dictate(Element record, const std::string& words) {
        const std::filesystem::path speech = server_->makeSpeech(words, 4.0, home_.path());
        EXPECT_TRUE(record.act("Press"));
        const Element stop = waitFor(app_->process().accessible(), kStop, 60s);
        EXPECT_TRUE(stop) << "the record button started no take";
        speak(speech);
        EXPECT_TRUE(stop.act("Press"));
        std::vector<Dictation> saved;
        spinUntil(
            [&] {
                saved = library();
                return !saved.empty();
            },
            180s);
        return saved.empty() ? std::string() : saved.back().text();
    }

    std::optional<testsupport::PulseTestServer> server_;
    std::unique_ptr<Application> window_;
    Element field_;
};

TEST_F(PanelJourney, ThePanelsTakeWaitsToBeCopiedAndPastesIntoTheFieldThatHadTheFocus) {
    const std::filesystem::path speech =
        server_->makeSpeech("go forward ten meters", 4.0, home_.path());
    Element record = openPanel(900, 12);
    ASSERT_TRUE(record) << "the icon's activation opened no panel";
    // At the pointer, below it in the upper half of the screen, inside the screen.
    const std::optional<Rect> panel = record.window().extents();
    ASSERT_TRUE(panel);
    EXPECT_GE(panel->y, 12);
    EXPECT_LE(panel->x + panel->width, 1280);
    EXPECT_LE(panel->x, 900);
    EXPECT_GE(panel->x + panel->width, 900);

    ASSERT_TRUE(record.act("Press"));
    const Element stop = waitFor(app_->process().accessible(), kStop, 60s);
    ASSERT_TRUE(stop) << "the record button started no take";
    ASSERT_NO_FATAL_FAILURE(speak(speech));
    ASSERT_TRUE(stop.act("Press"));

    // The cleaned text, as saved, shows in the panel; nothing reached the field or the
    // clipboard.
    std::vector<Dictation> saved;
    ASSERT_TRUE(spinUntil(
        [&] {
            saved = library();
            return !saved.empty();
        },
        180s));
    const std::string text = saved[0].text();
    std::cout << "saved: " << text << "\n";
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(waitFor(app_->process().accessible(), {.name = text}, 30s))
        << "the panel does not show the result";
    EXPECT_EQ(field_.text(), "");
    EXPECT_EQ(clipboard(), kBefore);

    // Copy puts it on the clipboard.
    const Element copy =
        waitFor(app_->process().accessible(), {.role = "push button", .name = "Copy"});
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy.act("Press"));
    EXPECT_TRUE(spinUntil([&] { return clipboard() == text; }));
    EXPECT_EQ(field_.text(), "");

    // Paste brings the field's window back and delivers the text into the field.
    const Element paste =
        waitFor(app_->process().accessible(), {.role = "push button", .name = "Paste"});
    ASSERT_TRUE(paste) << "no Paste while the field's application runs";
    ASSERT_TRUE(paste.act("Press"));
    EXPECT_EQ(window_->readText({.role = "text"}, 60s), text);
    // The panel closed as the field's window took the focus back.
    EXPECT_TRUE(panelClosed());
}

TEST_F(PanelJourney, EscapeAndAClickElsewhereCloseThePanel) {
    Element record = openPanel(640, 12);
    ASSERT_TRUE(record);
    // A picture of the screen with the panel open (build/<preset>/tray-panel-on-screen.png).
    spinFor(300ms);
    EXPECT_TRUE(screen::saveScreenshot(ORLUNE_BINARY_DIR "/tray-panel-on-screen.png"));
    // Every control named, with a role, reached by Tab.
    EXPECT_EQ(describe(auditWindow(record.window(), keyboard_)), "");
    ASSERT_TRUE(keyboard_.press("Escape"));
    EXPECT_TRUE(panelClosed()) << "Escape left the panel open";

    // A second click on the icon opens it again; a click on another window closes it. There is
    // no window manager on the private X server: the test gives the clicked window the focus
    // as one would.
    record = openPanel(640, 12);
    ASSERT_TRUE(record);
    const std::optional<screen::Window> other = window_->window();
    ASSERT_TRUE(other);
    const std::optional<Rect> field = field_.extents();
    ASSERT_TRUE(field);
    EXPECT_EQ(desktoptest::xdotool({"mousemove", std::to_string(field->x + 10),
                                    std::to_string(field->y + field->height / 2), "click", "1"}),
              0);
    ASSERT_TRUE(screen::focus(other->id));
    EXPECT_TRUE(panelClosed()) << "a click elsewhere left the panel open";

    // The icon's activation while the panel is open closes it too.
    record = openPanel(640, 12);
    ASSERT_TRUE(record);
    ASSERT_TRUE(tray_.activate(640, 12));
    EXPECT_TRUE(panelClosed()) << "a second click on the icon left the panel open";
}

TEST_F(PanelJourney, TheReshapeMenuAndItsPromptKeepThePanelOpen) {
    Element record = openPanel(640, 12);
    ASSERT_TRUE(record);
    const std::string text = dictate(record, "go forward ten meters");
    ASSERT_FALSE(text.empty());
    const Element app = app_->process().accessible();
    const Element reshape = waitFor(app, {.name = "Reshape"}, 30s);
    ASSERT_TRUE(reshape) << "no reshape section after the take";

    // Its menu is the panel's own: the panel stays open while it shows. Qt leaves pop-up menus
    // out of the tree (a screen reader follows them by their focus), so the keyboard picks the
    // first entry, "Rewrite…".
    ASSERT_TRUE(reshape.act("Press"));
    spinFor(500ms);
    EXPECT_TRUE(find(app, kRecord)) << "the menu closed the panel";
    ASSERT_TRUE(keyboard_.press("Down"));
    ASSERT_TRUE(keyboard_.press("Return"));
    // So is the prompt it asks with, which takes the focus.
    const Element prompt = waitFor(app, {.role = "dialog", .name = "Rewrite"});
    ASSERT_TRUE(prompt) << "the rewrite prompt did not open";
    spinFor(500ms);
    EXPECT_TRUE(find(app, kRecord)) << "the prompt closed the panel";
    // Escape closes the prompt alone, then the panel.
    ASSERT_TRUE(keyboard_.press("Escape"));
    ASSERT_TRUE(spinUntil([&] { return !find(app, {.role = "dialog", .name = "Rewrite"}); }));
    spinFor(500ms);
    EXPECT_TRUE(find(app, kRecord)) << "closing the prompt closed the panel";
    ASSERT_TRUE(keyboard_.press("Escape"));
    EXPECT_TRUE(panelClosed());
}

// A reshape with nothing set up to run it says "Needs setup"; its "Open Settings" closes the
// panel and shows the main window's settings.
TEST_F(PanelJourney, AReshapeThatNeedsSetupLeadsToTheSettings) {
    Element record = openPanel(640, 12);
    ASSERT_TRUE(record);
    const std::string text = dictate(record, "go forward ten meters");
    ASSERT_FALSE(text.empty());
    const Element app = app_->process().accessible();
    const Element reshape = waitFor(app, {.name = "Reshape"}, 30s);
    ASSERT_TRUE(reshape) << "no reshape section after the take";
    ASSERT_TRUE(reshape.act("Press"));
    spinFor(500ms);
    // The entry after "Rewrite…": a post, which needs a polishing engine.
    ASSERT_TRUE(keyboard_.press("Down"));
    ASSERT_TRUE(keyboard_.press("Down"));
    ASSERT_TRUE(keyboard_.press("Return"));
    const Element open = waitFor(app, {.role = "push button", .name = "Open Settings"}, 60s);
    ASSERT_TRUE(open) << "\"Needs setup\" offers no way to the settings";
    ASSERT_TRUE(open.act("Press"));
    EXPECT_TRUE(panelClosed());
    EXPECT_TRUE(waitFor(app, {.role = "heading", .name = "Settings"}, 30s))
        << "the main window did not show its settings";
}

} // namespace
} // namespace orlune::acceptance
