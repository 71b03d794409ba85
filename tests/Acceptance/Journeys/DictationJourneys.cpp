// Speech from the private sound server's pipe source, dictated two ways: from the tray's
// "Start Dictation", an in-app take whose text waits to be copied (nothing typed, the clipboard
// left alone), and with the hot key, which types it into the field that has the focus (a
// separate test window) and puts it on the clipboard, while the hot-key HUD shows the take with
// its controls named for a screen reader and leaves Escape to the field it typed into.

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

class DictationJourney : public Journey {
protected:
    void SetUp() override {
        Journey::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        server_ = testsupport::PulseTestServer::fromEnvironment();
        ORLUNE_REQUIRE_PULSE(server_);
        speech_ = server_->makeSpeech("go forward ten meters", 4.0, home_.path());
        ASSERT_NO_FATAL_FAILURE(startApplication());
        window_ = std::make_unique<Application>(textWindow("notes"));
        ASSERT_TRUE(window_->waitForLine("ready"));
        ASSERT_TRUE(window_->focus());
        field_ = waitFor(window_->accessible(), {.role = "text"});
        ASSERT_TRUE(field_) << "the test window's field is not on the accessibility bus";
        ASSERT_TRUE(spinUntil([&] { return field_.is("focused"); }));
        setClipboard(kBefore);
    }

    // Speaks once the application's microphone is open.
    void speak() {
        ASSERT_TRUE(spinUntil([&] { return server_->recording(); }, 60s))
            << "the application never opened the microphone";
        testsupport::PulseFeeder feeder(server_->fifo(), speech_);
        ASSERT_TRUE(feeder.wait());
        spinFor(300ms); // the last buffers reach the recogniser
    }

    // Waits for the take's text on the clipboard.
    std::string clipboardText() {
        std::string text;
        spinUntil(
            [&] {
                text = clipboard();
                return !text.empty() && text != kBefore;
            },
            180s);
        return text;
    }

    // Waits until the take is saved in the library; its text.
    std::string savedText() {
        std::vector<Dictation> saved;
        spinUntil(
            [&] {
                saved = library();
                return !saved.empty();
            },
            180s);
        return saved.size() == 1 ? saved[0].text() : std::string();
    }

    std::optional<testsupport::PulseTestServer> server_;
    std::filesystem::path speech_;
    std::unique_ptr<Application> window_;
    Element field_;
};

TEST_F(DictationJourney, StartDictationFromTheTrayKeepsTheTextReadyToCopyAndTypesNothing) {
    ASSERT_TRUE(tray_.click("Start Dictation"));
    ASSERT_TRUE(tray_.waitForEntry("Finish Dictation", 60s));
    ASSERT_NO_FATAL_FAILURE(speak());
    ASSERT_TRUE(tray_.click("Finish Dictation"));

    // The on-device recogniser's words for synthetic speech vary; that some arrived is the point.
    const std::string saved = savedText();
    std::cout << "saved: " << saved << "\n";
    ASSERT_FALSE(saved.empty()) << "the take was not saved";
    EXPECT_TRUE(tray_.waitForEntry("Start Dictation"));
    // Nothing was typed into the field that had the focus, and the clipboard is the user's
    // until they copy the text.
    EXPECT_EQ(field_.text(), "");
    EXPECT_EQ(clipboard(), kBefore);
}

TEST_F(DictationJourney, TheHotKeyTypesTheSpeechIntoTheFocusedFieldAndOntoTheClipboard) {
    ASSERT_TRUE(keyboard_.press("ctrl+shift+space"));
    ASSERT_NO_FATAL_FAILURE(speak());
    ASSERT_TRUE(keyboard_.press("ctrl+shift+space"));

    // Read back from the other program as a screen reader reads its field.
    const std::string typed = window_->readText({.role = "text"}, 180s);
    std::cout << "typed: " << typed << "\n";
    ASSERT_FALSE(typed.empty()) << "nothing arrived in the focused field";
    EXPECT_EQ(clipboardText(), typed);
    EXPECT_EQ(savedText(), typed);
}

TEST_F(DictationJourney, TheHotKeyHUDNamesItsControlsAndLeavesEscapeToTheField) {
    ASSERT_TRUE(keyboard_.press("ctrl+shift+space"));
    const Element vesk = app_->process().accessible();
    const Element finish = waitFor(vesk, {.role = "push button", .name = "Finish and paste"});
    ASSERT_TRUE(finish) << "the HUD's finish button is not on the accessibility bus";
    // A window of its own to a screen reader (Qt's bridge calls a window a frame), not a
    // filler.
    EXPECT_TRUE(find(vesk, {.role = "frame", .name = "Dictation"}));
    // The HUD never took the keyboard from the field.
    EXPECT_TRUE(field_.is("focused"));
    ASSERT_NO_FATAL_FAILURE(speak());
    ASSERT_TRUE(keyboard_.press("ctrl+shift+space"));
    const std::string typed = window_->readText({.role = "text"}, 180s);
    ASSERT_FALSE(typed.empty()) << "nothing arrived in the focused field";
    // The outcome shows as a notification, which a screen reader speaks where the keyboard is.
    const Element outcome = waitFor(vesk, {.role = "notification"}, 60s);
    ASSERT_TRUE(outcome) << "the outcome is not announced";
    std::cout << "announced: " << outcome.name() << "\n";
    EXPECT_TRUE(outcome.name().starts_with("Inserted") || outcome.name().starts_with("Paste") ||
                outcome.name().starts_with("Copied"))
        << outcome.name();

    // The result's reshape chips come up, each a named button.
    ASSERT_TRUE(waitFor(vesk, {.role = "push button", .name = "Rewrite\u2026"}));
    for (const char* name : {"LinkedIn post", "Slack DM", "Format", "Diagram"}) {
        EXPECT_TRUE(find(vesk, {.role = "push button", .name = name})) << name;
    }
    EXPECT_TRUE(field_.is("focused"));
    // Escape, with the pointer away from the HUD, stays with the field: the HUD lingers on.
    ASSERT_TRUE(keyboard_.press("Escape"));
    spinFor(500ms);
    EXPECT_TRUE(field_.is("focused"));
    EXPECT_TRUE(find(vesk, {.role = "push button", .name = "Rewrite\u2026"}))
        << "Escape was taken from the field";
}

} // namespace
} // namespace orlune::acceptance
