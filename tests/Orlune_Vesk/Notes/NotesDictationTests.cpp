// Dictating into the open note for real: speech played into the private sound server's pipe
// source, the system speech engine, the take saved in the history and added to the note; and
// every way the sheet goes without a saved take leaves no recording stream behind.

#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Session/DictationSessionDriver.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"
#include "OrluneUI/Async/QtMainExecutor.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "Orlune_Vesk/HUD/HUDCapsuleButton.hpp"
#include "Orlune_Vesk/Panes/Notes/NoteDictationControllers.hpp"
#include "Orlune_Vesk/Panes/Notes/NoteDictationSheet.hpp"
#include "Orlune_Vesk/Panes/Notes/NoteEditorChrome.hpp"
#include "tests/Orlune_Vesk/Notes/NotesPaneRig.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"

#include <QDir>
#include <QPlainTextEdit>
#include <QTest>
#include <cmath>
#include <iostream>

namespace orlune {
namespace {

using notestest::NotesRig;

struct DictationRig {
    std::optional<testsupport::PulseTestServer> server =
        testsupport::PulseTestServer::fromEnvironment();
    QtMainExecutor qtMain;
    NotesRig rig{&qtMain};
    std::vector<std::shared_ptr<QuickDictationController>> made;

    DictationRig() {
        rig.app->settings().setSpeechEngine(SpeechEngineKind::appleSpeechAnalyzer);
        rig.makeController = [this] {
            auto controller = NoteDictationControllers::make(rig.app, qtMain);
            made.push_back(controller);
            return controller;
        };
    }
    ~DictationRig() {
        for (const auto& controller : made) {
            controller->cancel();
        }
        rig.settle();
    }
    bool recording() const { return server && server->recording(); }
};

TEST(NotesDictation, SpeechFromThePipeSourceIsAddedToTheNoteWithItsOwnRecording) {
    DictationRig d;
    ORLUNE_REQUIRE_PULSE(d.server);
    const auto raw = d.server->makeSpeech("go forward ten meters", 4.0, d.rig.folder.path());
    const Note note = d.rig.seed("Trip", "Before", 10);
    NotesPaneView& pane = d.rig.show();
    d.rig.click(note);
    test::pressAccessibly(pane.dictateButton());
    ASSERT_TRUE(d.rig.pumpUntil([&] { return d.recording(); }, std::chrono::seconds(60)));
    ASSERT_NE(pane.dictationSheet(), nullptr);
    {
        testsupport::PulseFeeder feeder(d.server->fifo(), raw);
        ASSERT_TRUE(feeder.wait());
    }
    d.rig.pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    test::pressAccessibly(pane.dictationSheet()->card()->finishButton());
    ASSERT_TRUE(d.rig.pumpUntil([&] { return pane.dictationSheet() == nullptr; },
                                std::chrono::seconds(120)));
    ASSERT_FALSE(d.made.empty());
    const std::optional<Dictation> saved = d.made.back()->lastDictation();
    ASSERT_TRUE(saved);
    std::cout << "dictated: " << saved->text() << "\n";
    ASSERT_FALSE(saved->text().empty());
    EXPECT_EQ(pane.bodyEditor()->toPlainText().toStdString(), "Before\n\n" + saved->text());
    EXPECT_TRUE(pane.bodyEditor()->hasFocus());
    EXPECT_FALSE(d.recording());

    // Stored with the spoken words and a recording of its own beside the dictation's.
    ASSERT_TRUE(d.rig.pumpUntil([&] {
        const std::optional<Note> stored = d.rig.stored(note.id);
        return stored && stored->body == "Before\n\n" + saved->text();
    }));
    const std::optional<Note> stored = d.rig.stored(note.id);
    ASSERT_TRUE(stored->audio);
    ASSERT_TRUE(saved->audio);
    EXPECT_NE(stored->audio->filename, saved->audio->filename);
    EXPECT_TRUE(d.rig.fileExists(*stored->audio));
    EXPECT_TRUE(d.rig.fileExists(*saved->audio));

    // The note deleted for good: the dictation keeps its recording.
    d.rig.await(d.rig.notes->delete_(*stored));
    ASSERT_TRUE(d.rig.notes->lastDeletedKey());
    d.rig.notes->clearLastDeleted(*d.rig.notes->lastDeletedKey());
    EXPECT_FALSE(d.rig.fileExists(*stored->audio));
    EXPECT_TRUE(d.rig.fileExists(*saved->audio));
}

TEST(NotesDictation, EscapeInTheSheetCancelsTheTake) {
    DictationRig d;
    ORLUNE_REQUIRE_PULSE(d.server);
    const Note note = d.rig.seed("Trip", "Before", 10);
    NotesPaneView& pane = d.rig.show();
    d.rig.click(note);
    test::pressAccessibly(pane.dictateButton());
    ASSERT_TRUE(d.rig.pumpUntil([&] { return d.recording(); }, std::chrono::seconds(60)));
    ASSERT_NE(pane.dictationSheet(), nullptr);
    // A picture of the sheet while it listens, for people to look at.
    d.rig.pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    const QString folder = QStringLiteral(ORLUNE_BINARY_DIR "/notes-pane/%1x/light")
                               .arg(std::lround(pane.devicePixelRatioF()));
    QDir().mkpath(folder);
    EXPECT_TRUE(pane.dictationSheet()->grab().save(folder + "/dictation-sheet.png"));
    QTest::keyClick(pane.dictationSheet(), Qt::Key_Escape);
    EXPECT_EQ(pane.dictationSheet(), nullptr);
    EXPECT_FALSE(pane.dictationController());
    EXPECT_TRUE(d.rig.pumpUntil([&] { return !d.recording(); }, std::chrono::seconds(10)));
    EXPECT_EQ(pane.bodyEditor()->toPlainText(), "Before");
}

TEST(NotesDictation, ThePaneGoingWhileATakeRunsCancelsIt) {
    DictationRig d;
    ORLUNE_REQUIRE_PULSE(d.server);
    const Note note = d.rig.seed("Trip", "Before", 10);
    NotesPaneView& pane = d.rig.show();
    d.rig.click(note);
    test::pressAccessibly(pane.dictateButton());
    ASSERT_TRUE(d.rig.pumpUntil([&] { return d.recording(); }, std::chrono::seconds(60)));
    delete d.rig.pane;
    d.rig.pane = nullptr;
    EXPECT_TRUE(d.rig.pumpUntil([&] { return !d.recording(); }, std::chrono::seconds(10)));
    EXPECT_EQ(d.rig.stored(note.id)->body, "Before");
}

} // namespace
} // namespace orlune
