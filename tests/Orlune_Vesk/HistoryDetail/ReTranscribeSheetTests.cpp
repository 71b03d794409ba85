// The re-transcribe sheet over a real workspace: the system speech engine (PocketSphinx) on a
// saved recording, the saved transcript polished again without one, the missing-recording
// banner, and a run that the closing sheet drops.

#include "OrluneFeatures/ReTranscribe/ReTranscribeModel.hpp"
#include "OrluneUI/Content/Transcript/SectionLabel.hpp"
#include "OrluneUI/Content/Transcript/TranscriptCard.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "OrluneUI/Kit/OrluneFeedbackBanner.hpp"
#include "Orlune_Vesk/Panes/History/Detail/ReTranscribeSheet.hpp"
#include "tests/Orlune_Vesk/HistoryDetail/DetailRig.hpp"

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

namespace orlune::detailtest {
namespace {

using test::pressAccessibly;
using test::spoken;

constexpr const char* kSystemEngine = "System speech engine (PocketSphinx)";

std::vector<std::string> entries(QComboBox* picker) {
    std::vector<std::string> all;
    for (int i = 0; i < picker->count(); ++i) {
        all.push_back(picker->itemText(i).toStdString());
    }
    return all;
}

// Picks the entry with this text, as the user does in the open menu.
void pick(QComboBox* picker, const std::string& entry) {
    const int index = picker->findText(QString::fromStdString(entry));
    ASSERT_GE(index, 0) << entry;
    picker->setCurrentIndex(index);
    Q_EMIT picker->activated(index);
}

struct Opened {
    DetailRig& rig;
    std::unique_ptr<ReTranscribeSheet> sheet;
    Opened(DetailRig& r, const Dictation& d)
        : rig(r)
        , sheet(std::make_unique<ReTranscribeSheet>(r.app, d, &r.window.root)) {
        sheet->open();
        rig.settle();
    }
    ReTranscribeSheet* operator->() const { return sheet.get(); }
    // Waits in real time for the engine and the polish to end the run.
    bool waitForTheRun() {
        return testsupport::pollUntil(
            rig.window.executor, [this] { return !sheet->model()->isRunning(); },
            std::chrono::seconds(60));
    }
};

TEST(ReTranscribeSheet, TheSystemEngineHearsTheSavedRecordingAgain) {
    ASSERT_TRUE(std::filesystem::exists(testsupport::SpeechFixtures::kGoForward))
        << "pocketsphinx-testdata is not installed";
    DetailRig rig;
    Dictation d = dictation("um go forward ten meters", std::string("Go forward ten meters."));
    d.audio = rig.recording();
    rig.library({d});
    Opened s(rig, d);

    EXPECT_EQ(entries(s->sourcePicker()),
              (std::vector<std::string>{"Saved transcript", kSystemEngine}));
    EXPECT_EQ(s->sourcePicker()->currentIndex(), 0);
    // Qt's own combo boxes: read by their entry on Linux, labelled by their title through the
    // relation, with the combo box's role and a menu to open.
    const auto labelOf = [](QWidget* picker) {
        const auto relations =
            QAccessible::queryAccessibleInterface(picker)->relations(QAccessible::Label);
        return relations.isEmpty() ? QString() : relations.front().first->text(QAccessible::Name);
    };
    EXPECT_EQ(spoken(s->sourcePicker()).role, QAccessible::ComboBox);
    EXPECT_EQ(spoken(s->sourcePicker()).value, "Saved transcript");
    EXPECT_EQ(labelOf(s->sourcePicker()), "Transcript source");
    EXPECT_EQ(labelOf(s->stylePicker()), "Style");
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(s->sourcePicker())
                    ->actionInterface()
                    ->actionNames()
                    .contains(QAccessibleActionInterface::showMenuAction()));
    EXPECT_EQ(s->stylePicker()->currentText().toStdString(), s->model()->style().name());
    EXPECT_EQ(s->originalCard()->options().text, "Go forward ten meters.");
    EXPECT_EQ(s->resultCard(), nullptr);
    EXPECT_EQ(s->errorBanner(), nullptr);

    pick(s->sourcePicker(), kSystemEngine);
    EXPECT_EQ(s->model()->engineIndex(), 1);
    pressAccessibly(s->runButton());
    EXPECT_TRUE(s->model()->isRunning());
    EXPECT_TRUE(s->runButton()->isLoading());
    // A second press while it runs starts nothing more.
    pressAccessibly(s->runButton());
    ASSERT_TRUE(s.waitForTheRun());
    rig.settle();
    EXPECT_FALSE(s->runButton()->isLoading());
    ASSERT_TRUE(s->model()->result()) << s->model()->errorText().value_or("");
    ASSERT_NE(s->resultCard(), nullptr);
    EXPECT_EQ(s->resultCard()->objectName(), "retranscribe.result");
    EXPECT_NE(s->resultCard()->options().text.find("forward"), std::string::npos)
        << s->resultCard()->options().text;
    EXPECT_EQ(s->resultCard()->options().timestamp, "New result");
    ASSERT_NE(s->resultLabel(), nullptr);
    EXPECT_EQ(spoken(s->resultLabel()).name.toStdString(),
              std::string(kSystemEngine) + " \u00B7 " + s->model()->style().name());
    // The stored dictation is left as it was.
    EXPECT_EQ(rig.stored(d.id), d);
}

TEST(ReTranscribeSheet, WithoutItsRecordingTheSavedTranscriptStillRunsAndAnEngineSaysWhy) {
    DetailRig rig;
    Dictation d = dictation("um book the the van for saturday", std::nullopt);
    d.audio = RecordedAudio::fromSeconds(Uuid::random().uuidString() + ".m4a", 3);
    rig.library({d});
    Opened s(rig, d);

    // A speech engine needs the recording: the banner says so and nothing runs.
    pick(s->sourcePicker(), kSystemEngine);
    pressAccessibly(s->runButton());
    rig.settle();
    EXPECT_FALSE(s->model()->isRunning());
    ASSERT_NE(s->errorBanner(), nullptr);
    EXPECT_TRUE(s->errorBanner()->isVisible());
    const QString banner = spoken(s->errorBanner()->textBlock()).name;
    EXPECT_TRUE(banner.contains("Re-transcription failed")) << banner.toStdString();
    EXPECT_TRUE(banner.contains("Audio no longer available. Reload history and try again."))
        << banner.toStdString();

    // The saved transcript is cleaned again; the banner goes when the run starts.
    pick(s->sourcePicker(), "Saved transcript");
    pressAccessibly(s->runButton());
    rig.settle();
    EXPECT_EQ(s->errorBanner(), nullptr);
    ASSERT_TRUE(s.waitForTheRun());
    rig.settle();
    ASSERT_NE(s->resultCard(), nullptr);
    EXPECT_EQ(s->model()->result()->rawText, "um book the the van for saturday");
    EXPECT_EQ(s->resultCard()->options().text, s->model()->result()->displayText());
    EXPECT_EQ(s->resultCard()->options().text.find("um "), std::string::npos)
        << s->resultCard()->options().text;

    // A failed run after it keeps that result below the banner.
    pick(s->sourcePicker(), kSystemEngine);
    pressAccessibly(s->runButton());
    rig.settle();
    EXPECT_NE(s->errorBanner(), nullptr);
    EXPECT_NE(s->resultCard(), nullptr);
}

TEST(ReTranscribeSheet, ClosingDuringARunLeavesNoResultAndNothingRunning) {
    const std::vector<std::pair<const char*, std::function<void(Opened&)>>> ways{
        {"Close", [](Opened& s) { pressAccessibly(s->headerButton()); }},
        {"Escape", [](Opened& s) { QTest::keyClick(s.sheet.get(), Qt::Key_Escape); }},
        {"the presenter deletes it", [](Opened& s) { s.sheet.reset(); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        DetailRig rig;
        Dictation d = dictation("go forward ten meters", std::nullopt);
        d.audio = rig.recording();
        rig.library({d});
        Opened s(rig, d);
        const std::shared_ptr<ReTranscribeModel> model = s->model();
        pick(s->sourcePicker(), kSystemEngine);
        const std::optional<Handle<void>> run = model->start();
        ASSERT_TRUE(run);
        ASSERT_TRUE(model->isRunning());

        QSignalSpy finished(s.sheet.get(), &QDialog::finished);
        close(s);
        EXPECT_FALSE(model->isRunning());
        if (s.sheet) {
            EXPECT_FALSE(s->isVisible());
            EXPECT_EQ(finished.count(), 1);
            // The run button's spinner stopped with the run.
            EXPECT_EQ(test::activeTimers(s.sheet.get()), 0);
        }
        // The engine's late answer changes nothing.
        ASSERT_TRUE(testsupport::pollUntil(
            rig.window.executor, [&] { return run->done(); }, std::chrono::seconds(60)));
        rig.settle();
        EXPECT_FALSE(model->result());
        EXPECT_FALSE(model->errorText());
        EXPECT_FALSE(model->isRunning());
        if (s.sheet) {
            EXPECT_EQ(s->resultCard(), nullptr);
        }
    }
}

TEST(ReTranscribeSheet, EveryControlIsNamedAndCarriesItsIdentifier) {
    DetailRig rig;
    const Dictation d = dictation("book the van", std::nullopt);
    rig.library({d});
    Opened s(rig, d);
    EXPECT_EQ(s->objectName(), "retranscribe.sheet");
    EXPECT_EQ(s->headerButton()->objectName(), "retranscribe.close");
    EXPECT_EQ(spoken(s->headerButton()).name, "Close");
    EXPECT_EQ(s->runButton()->objectName(), "retranscribe.run");
    EXPECT_EQ(spoken(s->runButton()).name, "Re-transcribe");
    EXPECT_EQ(s->sourcePicker()->objectName(), "retranscribe.source");
    EXPECT_EQ(s->stylePicker()->objectName(), "retranscribe.style");
    for (QWidget* control : std::vector<QWidget*>{s->headerButton(), s->runButton(),
                                                  s->sourcePicker(), s->stylePicker()}) {
        EXPECT_NE(control->focusPolicy() & Qt::TabFocus, 0) << control->objectName().toStdString();
    }
    EXPECT_GE(s->width(), 480);
    EXPECT_GE(s->height(), 460);
    // "Close" is no default action: Return leaves the sheet open.
    QTest::keyClick(s.sheet.get(), Qt::Key_Return);
    rig.settle();
    EXPECT_TRUE(s->isVisible());
}

} // namespace
} // namespace orlune::detailtest
