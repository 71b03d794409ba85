// Dictating inside the main window, from outside the process, with speech from the private
// sound server's pipe source: History's "New" (Ctrl+N) opens the recording sheet, the take is
// finished there, the sheet keeps the saved text until Copy puts it on the clipboard, and
// History lists it; in the Notes pane, a new note's Dictate adds the take to the note's text.

#include "tests/Acceptance/Journeys/Journey.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"

#include <gtest/gtest.h>

#include <iostream>

namespace orlune::acceptance {
namespace {

using desktoptest::spinFor;
using desktoptest::spinUntil;

class WindowDictationJourney : public Journey {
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
        window_ = mainWindow();
        ASSERT_TRUE(window_) << "no main window";
        ASSERT_TRUE(focusWindow(window_));
        const Element panes = waitFor(window_, {.role = "list", .name = "Panes"});
        ASSERT_TRUE(panes);
        ASSERT_TRUE(spinUntil([&] { return panes.is("focused"); }, 10s));
    }

    // Speaks once the application's microphone is open.
    void speak() {
        ASSERT_TRUE(spinUntil([&] { return server_->recording(); }, 60s))
            << "the application never opened the microphone";
        testsupport::PulseFeeder feeder(server_->fifo(), speech_);
        ASSERT_TRUE(feeder.wait());
        spinFor(300ms); // the last buffers reach the recogniser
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
    Element window_;
};

TEST_F(WindowDictationJourney, ANewDictationIsSavedKeptInTheSheetCopiedAndListed) {
    setClipboard("on the clipboard before the take");
    ASSERT_TRUE(keyboard_.press("ctrl+n"));
    const Element sheet =
        waitFor(app_->process().accessible(), {.role = "dialog", .name = "New dictation"}, 30s);
    ASSERT_TRUE(sheet) << "no recording sheet";
    const Element finish = waitFor(sheet, {.role = "push button", .name = "Finish"});
    ASSERT_TRUE(finish) << "the recording card has no Finish";
    EXPECT_TRUE(find(sheet, {.role = "push button", .name = "Cancel recording"}));
    picture("recording-sheet-listening");
    ASSERT_NO_FATAL_FAILURE(speak());
    ASSERT_TRUE(finish.act("Press"));

    const std::string saved = savedText();
    std::cout << "saved: " << saved << "\n";
    ASSERT_FALSE(saved.empty()) << "the take was not saved";
    // The sheet stays with the saved text, and its card's button now only closes.
    EXPECT_TRUE(waitFor(sheet, {.name = saved}, 60s)) << "the sheet does not show the text";
    EXPECT_TRUE(waitFor(sheet, {.role = "push button", .name = "Done"}));
    picture("recording-sheet-result");
    const Element copy = waitFor(sheet, {.role = "push button", .name = "Copy"});
    ASSERT_TRUE(copy) << "no Copy for the saved text";
    ASSERT_TRUE(copy.act("Press"));
    EXPECT_TRUE(spinUntil([&] { return clipboard() == saved; }, 10s))
        << "the clipboard holds \"" << clipboard() << "\"";
    EXPECT_TRUE(spinUntil([&] { return !sheet.is("showing"); }, 10s)) << "the sheet stayed";

    // History lists it.
    const Element list = waitFor(window_, {.role = "list", .name = "Dictations"}, 30s);
    ASSERT_TRUE(list) << "History does not list the dictation";
    EXPECT_TRUE(spinUntil([&] { return !findAll(list, {.role = "list item"}).empty(); }, 30s));
}

TEST_F(WindowDictationJourney, DictationIntoANoteAppendsTheTakeToItsText) {
    // The sidebar's order: History, Notes, …
    ASSERT_TRUE(keyboard_.press("Home"));
    ASSERT_TRUE(keyboard_.press("Down"));
    ASSERT_TRUE(waitFor(window_, {.role = "list", .name = "Notes"}, 30s) ||
                waitFor(window_, {.name = "Select a note"}, 30s))
        << "the Notes pane did not show";
    ASSERT_TRUE(keyboard_.press("ctrl+n"));
    const Element body = waitFor(window_, {.role = "text", .name = "Note"}, 30s);
    ASSERT_TRUE(body) << "no editor for the new note";
    ASSERT_TRUE(body.grabFocus());
    ASSERT_TRUE(spinUntil([&] { return body.is("focused"); }));
    ASSERT_TRUE(keyboard_.type("Before"));
    ASSERT_TRUE(spinUntil([&] { return body.text() == "Before"; }));

    const Element dictate = waitFor(window_, {.role = "push button", .name = "Dictate"});
    ASSERT_TRUE(dictate);
    ASSERT_TRUE(dictate.act("Press"));
    const Element sheet =
        waitFor(app_->process().accessible(), {.role = "dialog", .name = "Dictate into note"}, 30s);
    ASSERT_TRUE(sheet) << "no dictation sheet";
    const Element finish = waitFor(sheet, {.role = "push button", .name = "Finish & Add"});
    ASSERT_TRUE(finish) << "the recording card has no Finish & Add";
    picture("note-dictation-sheet");
    ASSERT_NO_FATAL_FAILURE(speak());
    ASSERT_TRUE(finish.act("Press"));

    const std::string saved = savedText();
    std::cout << "saved: " << saved << "\n";
    ASSERT_FALSE(saved.empty()) << "the take was not saved";
    EXPECT_TRUE(spinUntil([&] { return body.text() == "Before\n\n" + saved; }, 30s))
        << "the note reads \"" << body.text() << "\"";
    picture("note-after-dictation");
    EXPECT_TRUE(spinUntil([&] { return !sheet.is("showing"); }, 10s)) << "the sheet stayed";
}

} // namespace
} // namespace orlune::acceptance
