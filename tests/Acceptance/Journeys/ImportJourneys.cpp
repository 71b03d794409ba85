// "Import Audio File…" from the tray: the file panel opens, the path is typed into its file
// name field, and the recording's transcript lands in the library; a long import is stopped
// from the main window's banner (the tray menu offers the same while it runs).

#include "tests/Acceptance/Journeys/Journey.hpp"
#include "tests/Orlune_Vesk/Support/DesktopTesting.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace orlune::acceptance {
namespace {

using desktoptest::spinUntil;

// A key of the group [Desktop Entry] in the desktop entry the install puts in place.
std::string desktopEntryValue(const std::string& key) {
    std::ifstream in(ORLUNE_SOURCE_DIR "/data/dev.eriverizav.ori.desktop");
    bool inEntry = false;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with('[')) {
            inEntry = line == "[Desktop Entry]";
        } else if (inEntry && line.starts_with(key + "=")) {
            return line.substr(key.size() + 1);
        }
    }
    return {};
}

// The panel's title, as a person reads it.
const std::string kPanel = "Choose audio recordings to transcribe and clean up.";

class ImportJourney : public Journey {
protected:
    // Opens the import panel from the tray; the panel, with the keyboard focus.
    Element openPanel() {
        EXPECT_TRUE(tray_.click("Import Audio File\u2026"));
        const Element panel =
            waitFor(app_->process().accessible(), {.role = "dialog", .name = kPanel}, 60s);
        EXPECT_TRUE(panel) << "no import panel appeared";
        EXPECT_TRUE(app_->process().focus(kPanel));
        return panel;
    }

    // Chooses `recording` in the open panel by typing its path, as a person does.
    void choose(const Element& panel, const std::filesystem::path& recording) {
        const Element fileName = waitFor(panel, {.role = "text", .name = "File name:"});
        ASSERT_TRUE(fileName) << "the panel has no file name field";
        ASSERT_TRUE(fileName.grabFocus());
        ASSERT_TRUE(spinUntil([&] { return fileName.is("focused"); }));
        ASSERT_TRUE(keyboard_.type(recording.string()));
        // The panel may move into a folder typed in full and keep the name alone in the field.
        const std::string name = recording.filename().string();
        ASSERT_TRUE(spinUntil([&] { return fileName.text().ends_with(name); }))
            << "typed \"" << fileName.text() << "\"";
        ASSERT_TRUE(keyboard_.press("Return"));
        EXPECT_TRUE(spinUntil([&] { return !panel.is("showing"); })) << "the panel stayed open";
    }
};

TEST_F(ImportJourney, ImportAudioFileBringsARecordingIntoTheLibrary) {
    const std::filesystem::path recording = home_.path() / "go forward.wav";
    testsupport::SpeechFixtures::speechWav("go forward ten meters", recording, 16000, 1, 3.0);
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const Element panel = openPanel();
    ASSERT_TRUE(panel);
    ASSERT_NO_FATAL_FAILURE(choose(panel, recording));

    std::vector<Dictation> saved;
    ASSERT_TRUE(spinUntil(
        [&] {
            saved = library();
            return !saved.empty();
        },
        240s))
        << "nothing arrived in the library";
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_FALSE(saved[0].text().empty());
}

TEST_F(ImportJourney, AnImportCancelledFromItsBannerSaysSoAndLetsDictationRun) {
    // Long enough that the import still runs when the banner's button is pressed.
    const std::filesystem::path recording = home_.path() / "long meeting.wav";
    testsupport::SpeechFixtures::speechWav("go forward ten meters", recording, 16000, 1, 900.0);
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const Element panel = openPanel();
    ASSERT_TRUE(panel);
    ASSERT_NO_FATAL_FAILURE(choose(panel, recording));

    const Element window = mainWindow();
    ASSERT_TRUE(window) << "no main window";
    const Element cancel = waitFor(window, {.role = "push button", .name = "Cancel Import"}, 60s);
    ASSERT_TRUE(cancel) << "the import's banner offers no way to stop it";
    // The tray menu offers the same while it runs, and no second import.
    EXPECT_TRUE(tray_.waitForEntry("Cancel Import", 10s));
    ASSERT_TRUE(focusWindow(window));
    picture("import-running");
    ASSERT_TRUE(cancel.act("Press"));

    // The banner reads as one label: its title, then its message.
    EXPECT_TRUE(waitFor(
        window,
        {.role = "label", .name = "Import cancelled, No recordings were added to your Library."},
        120s))
        << "the banner does not say the import was cancelled";
    picture("import-cancelled");
    EXPECT_TRUE(library().empty());
    // Dictation is open again: the tray starts a take.
    EXPECT_TRUE(tray_.click("Start Dictation"));
    EXPECT_TRUE(tray_.waitForEntry("Finish Dictation", 60s)) << "dictation stays locked out";
    EXPECT_TRUE(tray_.click("Cancel Dictation"));
}

TEST_F(ImportJourney, ItsWindowsCarryTheClassThatItsDesktopEntryNames) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    ASSERT_TRUE(openPanel());
    std::optional<screen::Window> window;
    ASSERT_TRUE(spinUntil([&] {
        window = screen::findWindow(app_->pid());
        return window.has_value();
    })) << "the panel is no window of the application's";
    // On X11 a desktop ties a window to its menu entry by WM_CLASS alone.
    EXPECT_EQ(window->className, desktopEntryValue("StartupWMClass"));
    EXPECT_EQ(window->instanceName, desktopEntryValue("Exec"));
    EXPECT_TRUE(keyboard_.press("Escape"));
}

TEST_F(ImportJourney, TheImportPanelPassesTheAccessibilityAudit) {
    ASSERT_NO_FATAL_FAILURE(startApplication());
    const Element panel = openPanel();
    ASSERT_TRUE(panel);
    const std::vector<AuditFinding> findings = auditWindow(panel, keyboard_);
    EXPECT_TRUE(findings.empty()) << describe(findings);
    EXPECT_TRUE(keyboard_.press("Escape"));
}

} // namespace
} // namespace orlune::acceptance
