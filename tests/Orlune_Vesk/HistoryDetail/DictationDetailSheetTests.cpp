// The dictation detail sheet over a real workspace on a fixture library: its rows with and
// without a rewrite and a recording, the decision and the title through the history, the ways
// it closes, and a reshape with a scripted transformer (saved as a real note; dropped when the
// sheet closes first).

#include "OrluneFeatures/Library/NotesViewModel.hpp"
#include "OrluneFeatures/Reshape/TransformPreviewModel.hpp"
#include "OrluneUI/Content/Audio/AudioPlayerView.hpp"
#include "OrluneUI/Content/Reshape/ReshapeActionButton.hpp"
#include "OrluneUI/Content/Reshape/ReshapeMenu.hpp"
#include "OrluneUI/Content/Reshape/ReshapePreview.hpp"
#include "OrluneUI/Content/Reshape/ReshapeTextActions.hpp"
#include "OrluneUI/Content/Transcript/DiffText.hpp"
#include "OrluneUI/Content/Transcript/FormattedTranscriptText.hpp"
#include "OrluneUI/Content/Transcript/TitleEditor.hpp"
#include "OrluneUI/Kit/CopyButton.hpp"
#include "OrluneUI/Kit/KitButton.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/SegmentedTrack.hpp"
#include "Orlune_Vesk/Panes/Common/ReshapeControl.hpp"
#include "Orlune_Vesk/Panes/History/Detail/DetailDecisionButton.hpp"
#include "Orlune_Vesk/Panes/History/Detail/DictationDetailSheet.hpp"
#include "tests/OrluneFeatures/Reshape/ReshapeFakes.hpp"
#include "tests/Orlune_Vesk/HistoryDetail/DetailRig.hpp"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace orlune::detailtest {
namespace {

using test::pressAccessibly;
using test::spoken;

constexpr const char* kRaw = "um so the the meeting is moved to three on friday";
constexpr const char* kCleaned = "The meeting is moved to three on Friday.";

struct Sheet {
    DetailRig& rig;
    std::shared_ptr<reshapetest::ScriptedTransformer> transformer =
        std::make_shared<reshapetest::ScriptedTransformer>();
    std::unique_ptr<DictationDetailSheet> sheet;

    Sheet(DetailRig& r, const Dictation& opened)
        : rig(r) {
        DictationDetailSheet::Inputs inputs = DictationDetailSheet::inputsFrom(r.app, opened);
        inputs.makeTransformer = [this] { return transformer; };
        sheet = std::make_unique<DictationDetailSheet>(std::move(inputs), &r.window.root);
        sheet->open();
        rig.settle();
    }
    DictationDetailSheet* operator->() const { return sheet.get(); }
};

std::vector<QString> segmentTitles(SegmentedTrack* track) {
    std::vector<QString> titles;
    for (KitButton* segment : track->segments()) {
        titles.push_back(spoken(segment).name);
    }
    return titles;
}

TEST(DictationDetailSheet, ADictationWithoutARewriteOrRecordingShowsItsWordsAlone) {
    struct Case {
        const char* name;
        std::optional<std::string> cleaned;
    };
    for (const Case& c : {Case{"no cleaned text", std::nullopt},
                          Case{"cleaned text equal to the raw text", std::string(kRaw)}}) {
        SCOPED_TRACE(c.name);
        DetailRig rig;
        const Dictation plain = dictation(kRaw, c.cleaned);
        rig.library({plain});
        Sheet s(rig, plain);
        EXPECT_EQ(s->mode(), DictationDetailMode::polished);
        EXPECT_FALSE(s->modePicker()->isVisible());
        EXPECT_FALSE(s->decisionRow()->isVisible());
        const auto* text = qobject_cast<FormattedTranscriptText*>(s->transcriptView());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), kRaw);
        EXPECT_EQ(s->audioPlayer(), nullptr);
        EXPECT_TRUE(s->isVisible());
        EXPECT_EQ(s->windowModality(), Qt::WindowModal);
        EXPECT_GE(s->width(), 480);
        EXPECT_GE(s->height(), 420);
    }
}

TEST(DictationDetailSheet, ARewrittenDictationWithItsRecordingOpensOnTheDiffWithThePlayer) {
    DetailRig rig;
    Dictation rewritten = dictation(kRaw, std::string(kCleaned));
    rewritten.audio = rig.recording();
    rig.library({rewritten});
    Sheet s(rig, rewritten);

    EXPECT_EQ(s->mode(), DictationDetailMode::diff);
    ASSERT_TRUE(s->modePicker()->isVisible());
    EXPECT_EQ(segmentTitles(s->modePicker()), (std::vector<QString>{"Polished", "Spoken", "Diff"}));
    EXPECT_EQ(spoken(s->modePicker()).name, "View");
    EXPECT_NE(qobject_cast<DiffText*>(s->transcriptView()), nullptr);
    ASSERT_TRUE(s->decisionRow()->isVisible());
    // No decision yet: the polished text is the one kept.
    EXPECT_TRUE(s->keepPolishedButton()->isSelected());
    EXPECT_FALSE(s->useMyWordsButton()->isSelected());
    // One of two versions kept: radio buttons of one group, the kept one checked.
    EXPECT_EQ(spoken(s->keepPolishedButton()).role, QAccessible::RadioButton);
    EXPECT_TRUE(spoken(s->keepPolishedButton()).state.checked);
    EXPECT_FALSE(spoken(s->useMyWordsButton()).state.checked);

    ASSERT_NE(s->audioPlayer(), nullptr);
    EXPECT_TRUE(s->audioPlayer()->isVisible());
    EXPECT_EQ(s->audioPlayer()->model().url(), rig.audioFolder() / rewritten.audio->filename);
    EXPECT_DOUBLE_EQ(s->audioPlayer()->model().duration(), 2.6);
    // Nothing is read before the user plays.
    EXPECT_FALSE(s->audioPlayer()->model().hasPlayer());

    // The picker's other modes.
    pressAccessibly(s->modePicker()->segments()[1]);
    rig.settle();
    EXPECT_EQ(s->mode(), DictationDetailMode::spoken);
    const auto* words = qobject_cast<KitLabel*>(s->transcriptView());
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->text(), kRaw);
    pressAccessibly(s->modePicker()->segments()[0]);
    rig.settle();
    const auto* polished = qobject_cast<FormattedTranscriptText*>(s->transcriptView());
    ASSERT_NE(polished, nullptr);
    EXPECT_EQ(polished->text(), kCleaned);
}

TEST(DictationDetailSheet, ARecordingWhoseFileIsGoneShowsNoPlayer) {
    DetailRig rig;
    Dictation lost = dictation(kRaw, std::string(kCleaned));
    lost.audio = RecordedAudio::fromSeconds(Uuid::random().uuidString() + ".m4a", 4);
    rig.library({lost});
    Sheet s(rig, lost);
    EXPECT_EQ(s->audioPlayer(), nullptr);
}

TEST(DictationDetailSheet, UseMyWordsIsSavedAndThenCopiedSharedAndReshapedWhilePolishedStays) {
    DetailRig rig;
    const Dictation rewritten = dictation(kRaw, std::string(kCleaned));
    rig.library({rewritten});
    Sheet s(rig, rewritten);

    pressAccessibly(s->useMyWordsButton());
    rig.settle();
    ASSERT_EQ(rig.stored(rewritten.id)->rewriteDecision, RewriteDecision::reverted);
    EXPECT_TRUE(s->useMyWordsButton()->isSelected());
    EXPECT_FALSE(s->keepPolishedButton()->isSelected());
    EXPECT_EQ(s->liveDictation().text(), kRaw);
    EXPECT_EQ(s->shareMenu()->content().text, kRaw);
    EXPECT_EQ(s->reshapeControl()->text(), kRaw);
    pressAccessibly(s->copyButton());
    ASSERT_FALSE(rig.window.clipboard->texts.empty());
    EXPECT_EQ(rig.window.clipboard->texts.back(), kRaw);
    s->setMode(DictationDetailMode::polished);
    rig.settle();
    const auto* polished = qobject_cast<FormattedTranscriptText*>(s->transcriptView());
    ASSERT_NE(polished, nullptr);
    EXPECT_EQ(polished->text(), kCleaned);

    pressAccessibly(s->keepPolishedButton());
    rig.settle();
    EXPECT_EQ(rig.stored(rewritten.id)->rewriteDecision, RewriteDecision::accepted);
    EXPECT_TRUE(s->keepPolishedButton()->isSelected());
    pressAccessibly(s->copyButton());
    EXPECT_EQ(rig.window.clipboard->texts.back(), kCleaned);
}

TEST(DictationDetailSheet, TitlePlaceholderAndMetaLine) {
    struct Case {
        const char* name;
        std::string raw;
        std::optional<std::string> title;
        // None: the title made from the text's first words.
        std::optional<std::string> placeholder;
    };
    const std::vector<Case> cases{
        {"no title, no text", "", std::nullopt, "Add a title"},
        {"no title, a text", "pick up the oak frame from the framer tomorrow morning please",
         std::nullopt, std::nullopt},
        {"a title", "book the van", "Moving day", "Moving day"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetailRig rig;
        const Dictation d = dictation(c.raw, std::nullopt, c.title);
        rig.library({d});
        Sheet s(rig, d);
        EXPECT_EQ(s->titleEditor()->text().toStdString(), c.title.value_or(""));
        EXPECT_EQ(s->titleEditor()->placeholderText().toStdString(),
                  c.placeholder.value_or(d.libraryItem().displayTitle()));
        // The day and time, then the statistics.
        const std::string meta = s->metaLabel()->text().toStdString();
        EXPECT_EQ(meta.rfind("Today ", 0), 0u) << meta;
        const std::string stats = " \u00B7 " + d.speechStatsText();
        ASSERT_GT(meta.size(), stats.size());
        EXPECT_EQ(meta.substr(meta.size() - stats.size()), stats) << meta;
    }
}

TEST(DictationDetailContent, ModesByTheirRawValues) {
    for (const DictationDetailMode mode : kAllDictationDetailModes) {
        EXPECT_EQ(dictationDetailModeFromRaw(rawValue(mode)), mode);
    }
    EXPECT_EQ(dictationDetailModeFromRaw("diff"), std::nullopt);
    EXPECT_EQ(dictationDetailModeFromRaw("Words"), std::nullopt);
}

// A first key typed goes after the title; it does not replace it.
TEST(DictationDetailSheet, OpensInItsTitleWithNothingSelected) {
    DetailRig rig;
    const Dictation d = dictation("book the van", std::nullopt, "Moving day");
    rig.library({d});
    Sheet s(rig, d);
    EXPECT_EQ(s->focusWidget(), s->titleEditor());
    EXPECT_FALSE(s->titleEditor()->hasSelectedText());
    EXPECT_EQ(s->titleEditor()->cursorPosition(), s->titleEditor()->text().size());
}

TEST(DictationDetailSheet, ATitleCommitRenamesOnlyWhenItChangesSomething) {
    struct Case {
        const char* name;
        std::optional<std::string> title;
        QString typed;
        std::optional<std::string> stored;
        bool renames;
    };
    const std::vector<Case> cases{
        {"a new title", std::nullopt, "  Moving day ", "Moving day", true},
        {"a cleared title", "Moving day", "", std::nullopt, true},
        {"the same title after trimming", "Moving day", " Moving day  ", "Moving day", false},
        {"a blank text without a title", std::nullopt, "   ", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DetailRig rig;
        const Dictation d = dictation("book the van", std::nullopt, c.title);
        rig.library({d});
        Sheet s(rig, d);
        int writes = 0;
        const Subscription watch =
            rig.history().observe(HistoryViewModel::Property::pendingWork, [&] { ++writes; });
        s->titleEditor()->setText(c.typed);
        s->titleEditor()->commit();
        rig.settle();
        EXPECT_EQ(writes > 0, c.renames);
        EXPECT_EQ(rig.stored(d.id)->title, c.stored);
        EXPECT_EQ(s->liveDictation().title, c.stored);
    }
}

TEST(DictationDetailSheet, ADictationGoneFromTheHistoryStaysShownAsOpened) {
    DetailRig rig;
    const Dictation d = dictation(kRaw, std::string(kCleaned), "Moving day");
    rig.library({d});
    Sheet s(rig, d);
    rig.run(rig.history().delete_(d));
    rig.settle();
    EXPECT_TRUE(rig.history().dictations().empty());
    EXPECT_EQ(s->liveDictation(), d);
    EXPECT_EQ(s->titleEditor()->text(), "Moving day");
}

TEST(DictationDetailSheet, DoneReturnAndEscapeCloseTheSheet) {
    const std::vector<std::pair<const char*, std::function<void(DictationDetailSheet&)>>> ways{
        {"Done", [](DictationDetailSheet& s) { pressAccessibly(s.headerButton()); }},
        {"Return", [](DictationDetailSheet& s) { QTest::keyClick(&s, Qt::Key_Return); }},
        {"Escape", [](DictationDetailSheet& s) { QTest::keyClick(&s, Qt::Key_Escape); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        DetailRig rig;
        const Dictation d = dictation(kRaw, std::nullopt);
        rig.library({d});
        Sheet s(rig, d);
        QSignalSpy finished(s.sheet.get(), &QDialog::finished);
        close(*s.sheet);
        rig.settle();
        EXPECT_FALSE(s->isVisible());
        EXPECT_EQ(finished.count(), 1);
    }
}

// Chooses the reshape menu's entry for `transform`, as a click in the open menu does.
void choose(DictationDetailSheet& sheet, const TextTransform& transform) {
    QAction* entry = sheet.reshapeControl()->menu()->menu()->findChild<QAction*>(
        ReshapeMenu::identifier(transform));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
}

TEST(DictationDetailSheet, AReshapeRunsOnTheShownTextAndItsResultIsSavedAsANote) {
    DetailRig rig;
    const Dictation d = dictation(kRaw, std::string(kCleaned));
    rig.library({d});
    Sheet s(rig, d);
    EXPECT_EQ(spoken(s->reshapeControl()->menu()).name, "Reshape");
    EXPECT_TRUE(s->reshapeControl()->menu()->isEnabled());

    choose(*s.sheet, TextTransform::layout(TextLayout::bullets));
    rig.settle();
    ASSERT_EQ(s.transformer->runs.size(), 1u);
    EXPECT_EQ(s.transformer->runs.front()->text, kCleaned);
    ReshapeSheet* preview = s->reshapeControl()->sheet();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->objectName(), "reshape.sheet");
    EXPECT_TRUE(s->reshapePreview()->state().isRunning());

    const std::string bullets = "\u2022 The meeting moved\n\u2022 Three on Friday";
    s.transformer->runs.front()->answer.resolve(TransformResult::text(bullets));
    rig.settle();
    auto* actions = preview->findChild<ReshapeTextActions*>();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->text(), bullets);
    ASSERT_NE(actions->saveButton(), nullptr);
    pressAccessibly(actions->saveButton());
    rig.settle();
    testsupport::pollUntil(rig.window.executor, [&] { return actions->saveOutcome().has_value(); });
    EXPECT_EQ(actions->saveOutcome(), true);
    rig.run(rig.app->notes()->load());
    ASSERT_EQ(rig.app->notes()->notes().size(), 1u);
    EXPECT_EQ(rig.app->notes()->notes().front().body, bullets);

    // Done leaves the preview and the detail stays.
    preview->doneButton()->click();
    rig.settle();
    EXPECT_EQ(s->reshapeControl()->sheet(), nullptr);
    EXPECT_FALSE(s->reshapePreview()->isActive());
    EXPECT_TRUE(s->isVisible());
}

TEST(DictationDetailSheet, AReshapeThatEndsAfterTheSheetClosedShowsAndSavesNothing) {
    DetailRig rig;
    const Dictation d = dictation(kRaw, std::string(kCleaned));
    rig.library({d});
    Sheet s(rig, d);
    choose(*s.sheet, TextTransform::linkedInPost());
    rig.settle();
    ASSERT_EQ(s.transformer->runs.size(), 1u);

    QTest::keyClick(s.sheet.get(), Qt::Key_Escape);
    rig.settle();
    EXPECT_FALSE(s->isVisible());
    EXPECT_FALSE(s->reshapePreview()->isActive());
    EXPECT_EQ(s.transformer->cancelled, 1);
    // Nothing keeps running for a closed sheet (the preview's spinner, the player).
    EXPECT_EQ(test::activeTimers(s.sheet.get()), 0);

    // The engine answers anyway: nothing takes it.
    s.transformer->runs.front()->answer.resolve(TransformResult::text("Too late."));
    rig.settle();
    EXPECT_EQ(s->reshapePreview()->state(), TransformPreviewState::idle());
    EXPECT_EQ(s->reshapeControl()->sheet(), nullptr);
    EXPECT_EQ(s->findChild<ReshapeTextActions*>(), nullptr);
    rig.run(rig.app->notes()->load());
    EXPECT_TRUE(rig.app->notes()->notes().empty());
}

TEST(DictationDetailSheet, ABlankTextDisablesReshape) {
    DetailRig rig;
    const Dictation d = dictation(" \n ", std::nullopt);
    rig.library({d});
    Sheet s(rig, d);
    EXPECT_FALSE(s->reshapeControl()->menu()->isEnabled());
}

// Every control is reached by Tab from the first one, is named for a screen reader and carries
// its identifier.
TEST(DictationDetailSheet, EveryControlIsNamedAndReachedByTab) {
    DetailRig rig;
    Dictation d = dictation(kRaw, std::string(kCleaned), "Moving day");
    d.audio = rig.recording();
    rig.library({d});
    Sheet s(rig, d);
    s->activateWindow();
    QApplication::setActiveWindow(s.sheet.get());
    s->titleEditor()->setFocus(Qt::TabFocusReason);
    rig.settle();

    std::vector<QString> order;
    QWidget* first = QApplication::focusWidget();
    ASSERT_NE(first, nullptr);
    QWidget* at = first;
    for (int step = 0; step < 40; ++step) {
        EXPECT_FALSE(spoken(at).name.isEmpty()) << at->objectName().toStdString();
        order.push_back(at->objectName());
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
        if (at == first || at == nullptr) {
            break;
        }
    }
    // Top to bottom as the rows read, the header's Done last; each radio group (the view, the
    // version kept) one stop, at its chosen option.
    EXPECT_EQ(order, (std::vector<QString>{"detail.title", "detail.mode.diff", "audio.playPause",
                                           "audio.scrubber", "detail.keepPolished", "detail.copy",
                                           "detail.share", "detail.reshape", "detail.done"}));
}

} // namespace
} // namespace orlune::detailtest
