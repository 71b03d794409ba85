// The tray panel's widgets over a real quick-dictation controller, offscreen: what each part
// shows and says to a screen reader at each step of a take, what its buttons do, and that
// nothing runs while it is hidden.

#include "OrluneFeatures/Session/DictationSession.hpp"
#include "OrluneUI/Content/IconTitle.hpp"
#include "OrluneUI/Content/Recording/WaveformView.hpp"
#include "OrluneUI/Kit/KitCard.hpp"
#include "OrluneUI/Kit/KitLabel.hpp"
#include "OrluneUI/Kit/KitTextButton.hpp"
#include "OrluneUI/Kit/OrluneButton.hpp"
#include "OrluneUI/Kit/OrluneFeedbackBanner.hpp"
#include "Orlune_Vesk/Permissions/PermissionNotice.hpp"
#include "Orlune_Vesk/Tray/MenuBarActionButton.hpp"
#include "Orlune_Vesk/Tray/MenuBarNoticeCard.hpp"
#include "Orlune_Vesk/Tray/MenuBarStatusPill.hpp"
#include "tests/Orlune_Vesk/Tray/PanelRig.hpp"

#include <gtest/gtest.h>

#include <QScrollArea>

namespace orlune::paneltest {
namespace {

using test::activeTimers;
using test::pressAccessibly;
using test::spoken;
using Tint = MenuBarPanelContent::Tint;

std::string text(const KitLabel* label) {
    return label->text().toStdString();
}

std::vector<std::string> buttonTitles(const MenuBarNoticeCard* card) {
    std::vector<std::string> titles;
    for (const KitTextButton* button : card->buttons()) {
        titles.push_back(button->title().toStdString());
    }
    return titles;
}

TEST(MenuBarPanel, WithoutATakeItIsReadyAndSaysHowToStart) {
    PanelRig r;
    MenuBarPanel* p = r.panel;
    EXPECT_EQ(p->width(), 368);
    EXPECT_EQ(p->statusPill()->pill(),
              (MenuBarPanelContent::StatusPill{"Ready", Tint::accent, Tint::accent}));
    EXPECT_EQ(spoken(p->statusPill()).name, "Ready");

    MenuBarRecordButton* record = p->recordButton();
    EXPECT_EQ(record->content().symbol, "mic.fill");
    EXPECT_EQ(record->content().title, "Dictate, then copy");
    EXPECT_EQ(record->content().subtitle, "On-device speech");
    EXPECT_TRUE(record->isEnabled());
    EXPECT_EQ(spoken(record).name, "Dictate, then copy");
    EXPECT_EQ(spoken(record).description, "");
    EXPECT_EQ(record->waveform()->source(), WaveformView::Source::levels({}));

    ASSERT_TRUE(p->shortcutHint()->isVisible());
    EXPECT_EQ(text(p->shortcutHint()), r.controller->shortcutHint());
    for (QWidget* hidden :
         std::vector<QWidget*>{p->permissionNotice(), p->failureCard(), p->engineNotice(),
                               p->resultCard(), p->cleanupSummary(), p->statusLine(),
                               p->accessibilityNotice(), p->copyButton(), p->pasteButton()}) {
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    }
    EXPECT_EQ(p->reshapeSection(), nullptr);
    EXPECT_EQ(p->scrollArea()->height(), 460);

    // No main window to bring up: no button for it. Quit is the application's.
    EXPECT_FALSE(p->openWindowButton()->isVisible());
    pressAccessibly(p->quitButton());
    EXPECT_EQ(r.quits, 1);

    // A smaller screen shortens the scroll area; the subtitle names the input in use.
    r.screens = {1000, 600};
    r.microphone = "USB Mic";
    r.window.root.hide();
    r.window.show();
    EXPECT_EQ(p->scrollArea()->height(), 420);
    EXPECT_EQ(record->content().subtitle, "On-device speech \u00B7 USB Mic");
}

TEST(MenuBarPanel, OpenOrluneBringsUpTheMainWindowWhenThereIsOne) {
    PanelRig r({.openWindow = true});
    ASSERT_TRUE(r.panel->openWindowButton()->isVisible());
    EXPECT_EQ(spoken(r.panel->openWindowButton()).name, "Open Orlune");
    pressAccessibly(r.panel->openWindowButton());
    EXPECT_EQ(r.windowsOpened, 1);
}

TEST(MenuBarPanel, ATakeFromThePanelWaitsToBeCopiedAndIsTypedNowhere) {
    PanelRig r;
    MenuBarPanel* p = r.panel;
    r.startTake("hello there");
    ASSERT_TRUE(r.controller->driver().isRunning());
    EXPECT_FALSE(r.controller->automaticallyInserts());

    // Listening.
    EXPECT_EQ(p->statusPill()->pill(),
              (MenuBarPanelContent::StatusPill{"Listening", Tint::danger, Tint::accent}));
    MenuBarRecordButton* record = p->recordButton();
    EXPECT_EQ(record->content().symbol, "stop.fill");
    EXPECT_EQ(record->content().title, "Listening\u2026");
    EXPECT_EQ(spoken(record).name, "Stop dictation");
    EXPECT_EQ(record->waveform()->source(), WaveformView::Source::live());
    EXPECT_FALSE(p->shortcutHint()->isVisible());
    ASSERT_TRUE(p->resultCard()->isVisible());
    EXPECT_EQ(text(p->resultText()), "hello there");
    EXPECT_FALSE(p->copyButton()->isVisible());

    // Finished: the polished result with its reshape section and actions, nothing delivered.
    pressAccessibly(record);
    r.settle();
    ASSERT_EQ(r.controller->lastResult(), "HELLO THERE");
    EXPECT_EQ(p->statusPill()->pill().text, "Ready");
    EXPECT_EQ(text(p->resultText()), "HELLO THERE");
    ASSERT_NE(p->reshapeSection(), nullptr);
    EXPECT_EQ(p->reshapeSection()->text(), "HELLO THERE");
    const std::string summary = r.controller->session()->state().cleanupSummary;
    EXPECT_EQ(p->cleanupSummary()->isVisible(), !summary.empty());
    if (!summary.empty()) {
        EXPECT_EQ(p->cleanupSummary()->titleLabel()->text().toStdString(), summary);
    }
    EXPECT_FALSE(p->statusLine()->isVisible());
    EXPECT_TRUE(p->shortcutHint()->isVisible());
    ASSERT_TRUE(p->copyButton()->isVisible());
    ASSERT_TRUE(p->pasteButton()->isVisible());
    EXPECT_EQ(spoken(p->pasteButton()).description, MenuBarPanel::kPasteHelp);
    ASSERT_EQ(r.rig.targets->captured.size(), 1U);
    quicktest::ScriptedTarget& target = *r.rig.targets->captured[0];
    EXPECT_TRUE(target.copies.empty());
    EXPECT_TRUE(target.inserts.empty());
    EXPECT_TRUE(target.prepareIntents.empty());
    EXPECT_TRUE(r.window.clipboard->texts.empty());

    // Copy puts it on the clipboard; Paste delivers it into the captured application.
    pressAccessibly(p->copyButton());
    EXPECT_EQ(r.window.clipboard->texts, std::vector<std::string>{"HELLO THERE"});
    pressAccessibly(p->pasteButton());
    r.settle();
    EXPECT_EQ(target.prepareIntents,
              std::vector<TextInsertionIntent>{TextInsertionIntent::explicitPaste});
    EXPECT_EQ(target.inserts, std::vector<std::string>{"HELLO THERE"});
    // How the paste went shows as the status line.
    ASSERT_TRUE(p->statusLine()->isVisible());
    EXPECT_EQ(text(p->statusLine()).rfind("Inserted \u00B7 ", 0), 0U) << text(p->statusLine());

    // A new take clears the result: its reshape section and status line go, and the text
    // follows the new take; the row of Copy and Paste stays, with nothing to act on, so the
    // panel keeps its height and the record button stays under the pointer.
    const int height = p->sizeHint().height();
    r.startTake("second take");
    EXPECT_TRUE(p->copyButton()->isVisible());
    EXPECT_FALSE(p->copyButton()->isEnabled());
    EXPECT_FALSE(p->pasteButton()->isEnabled());
    EXPECT_EQ(p->sizeHint().height(), height);
    EXPECT_EQ(p->reshapeSection(), nullptr);
    EXPECT_FALSE(p->statusLine()->isVisible());
    EXPECT_EQ(text(p->resultText()), "second take");
}

TEST(MenuBarPanel, PasteIsOfferedOnlyWhileTheCapturedApplicationTakesIt) {
    PanelRig r;
    r.rig.targets->queue()->acceptsPaste = false;
    r.dictate("kept here");
    ASSERT_TRUE(r.controller->lastResult());
    EXPECT_TRUE(r.panel->copyButton()->isVisible());
    EXPECT_FALSE(r.panel->pasteButton()->isVisible());
    // A result that went away meanwhile is neither copied nor pasted.
    r.controller->cancel();
    r.panel->copyResult();
    r.panel->pasteResult();
    r.settle();
    EXPECT_TRUE(r.window.clipboard->texts.empty());
    EXPECT_TRUE(r.rig.targets->captured[0]->prepareIntents.empty());
}

TEST(MenuBarPanel, WhileItTranscribesOrPolishesTheButtonWaits) {
    PanelRig r;
    MenuBarPanel* p = r.panel;
    // An upload being transcribed.
    r.rig.scripts.push_back({{S::emit(E::transcribing()), S::holdUntilStop()}});
    pressAccessibly(p->recordButton());
    r.settle();
    ASSERT_EQ(r.controller->session()->state().phase.kind(), Phase::transcribing);
    EXPECT_EQ(p->statusPill()->pill().text, "Transcribing");
    EXPECT_EQ(p->recordButton()->content().title, "Uploading \u00B7 transcribing audio\u2026");
    EXPECT_FALSE(p->recordButton()->isEnabled());
    r.controller->cancel();
    r.settle();

    // Polishing takes a while.
    r.rig.refiner->delay = Duration::seconds(5);
    r.startTake("slow polish");
    pressAccessibly(p->recordButton());
    r.settle();
    ASSERT_EQ(r.controller->session()->state().phase.kind(), Phase::finalizing);
    EXPECT_EQ(p->statusPill()->pill().text, "Polishing");
    EXPECT_EQ(p->recordButton()->content().title, "Polishing\u2026");
    EXPECT_FALSE(p->recordButton()->isEnabled());
    EXPECT_FALSE(p->shortcutHint()->isVisible());
    r.rig.executor.advanceBy(Duration::seconds(5));
    r.settle();
    EXPECT_EQ(r.controller->lastResult(), "SLOW POLISH");
    EXPECT_TRUE(p->recordButton()->isEnabled());
}

TEST(MenuBarPanel, APausedTakeCanStillBeFinished) {
    PanelRig r;
    MenuBarPanel* p = r.panel;
    r.startTake("paused words");
    r.controller->session()->pause();
    r.settle();
    ASSERT_EQ(r.controller->session()->state().phase.kind(), Phase::paused);
    EXPECT_EQ(p->statusPill()->pill(),
              (MenuBarPanelContent::StatusPill{"Listening", Tint::accent, Tint::accent}));
    EXPECT_EQ(p->recordButton()->content().symbol, "mic.fill");
    EXPECT_EQ(p->recordButton()->content().title, "Dictate, then copy");
    ASSERT_TRUE(p->recordButton()->isEnabled());
    pressAccessibly(p->recordButton());
    r.settle();
    EXPECT_FALSE(r.controller->driver().isRunning());
    EXPECT_TRUE(r.controller->lastResult());
}

TEST(MenuBarPanel, AFailedTakeShowsOnlyItsFailure) {
    PanelRig r;
    MenuBarPanel* p = r.panel;
    r.rig.scripts.push_back(
        {{S::emit(E::volatile_("half a sentence")), S::fail(OrluneError::recordingInterrupted())}});
    pressAccessibly(p->recordButton());
    r.settle();
    ASSERT_TRUE(r.controller->failurePresentation());
    MenuBarNoticeCard* card = p->failureCard();
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(text(card->titleLabel()), r.controller->failurePresentation()->title);
    EXPECT_EQ(text(card->messageLabel()), r.controller->failurePresentation()->message);
    for (QWidget* hidden :
         std::vector<QWidget*>{p->engineNotice(), p->resultCard(), p->cleanupSummary(),
                               p->statusLine(), p->accessibilityNotice()}) {
        EXPECT_FALSE(hidden->isVisible()) << hidden->objectName().toStdString();
    }
    // No longer busy: the hint above it stays. Nothing to open: one element, no button.
    EXPECT_TRUE(p->shortcutHint()->isVisible());
    EXPECT_TRUE(card->buttons().empty());
    EXPECT_EQ(spoken(card).children, 0);
    EXPECT_EQ(spoken(card).name.toStdString(), r.controller->failurePresentation()->title + ". " +
                                                   r.controller->failurePresentation()->message);
}

TEST(MenuBarPanel, AFailureOverADeniedMicrophoneOpensWhatFixesItWhereSomethingDoes) {
    for (const bool installed : {true, false}) {
        PanelRig r;
        if (!installed) {
            r.settingsTitle.reset();
        }
        r.rig.permission = DictationPermission::microphoneDenied;
        r.rig.scripts.push_back({{S::fail(OrluneError::microphonePermissionDenied())}});
        pressAccessibly(r.panel->recordButton());
        r.settle();
        ASSERT_TRUE(r.controller->failurePresentation());
        ASSERT_TRUE(r.controller->failurePresentation()->showsOpenSettings);
        MenuBarNoticeCard* card = r.panel->failureCard();
        if (!installed) {
            // Never a dead button.
            EXPECT_TRUE(card->buttons().empty());
            continue;
        }
        ASSERT_EQ(buttonTitles(card), std::vector<std::string>{"Open Sound Settings"});
        // With a button the card's parts are read, so the button stays reachable.
        EXPECT_GT(spoken(card).children, 0);
        pressAccessibly(card->buttons()[0]);
        EXPECT_EQ(r.opened,
                  std::vector<DictationPermission>{DictationPermission::microphoneDenied});
    }
}

TEST(MenuBarPanel, ADeniedPermissionShowsItsNoticeAndHoldsTheButton) {
    PanelRig r;
    MenuBarPanel* p = r.panel;
    r.current = DictationPermission::microphoneDenied;
    spawn(r.rig.executor, r.monitor->refresh(false));
    r.settle();
    EXPECT_EQ(p->statusPill()->pill(),
              (MenuBarPanelContent::StatusPill{"Needs access", Tint::danger, Tint::warning}));
    ASSERT_TRUE(p->permissionNotice()->isVisible());
    OrluneFeedbackBanner* banner = p->permissionNotice()->banner();
    ASSERT_NE(banner, nullptr);
    // It says what is missing on this desktop, not where a per-app switch would be.
    EXPECT_EQ(spoken(banner->textBlock()).name,
              QStringLiteral("Microphone access is off, ") +
                  QString::fromUtf8(PermissionNotice::kMicrophoneMissing));
    ASSERT_NE(banner->button(), nullptr);
    pressAccessibly(banner->button());
    EXPECT_EQ(r.opened, std::vector<DictationPermission>{DictationPermission::microphoneDenied});

    MenuBarRecordButton* record = p->recordButton();
    EXPECT_FALSE(record->isEnabled());
    EXPECT_EQ(record->content().title, "Microphone access required");
    EXPECT_EQ(spoken(record).description, "Start the sound server or connect a microphone first.");
    pressAccessibly(record);
    r.settle();
    EXPECT_FALSE(r.controller->driver().isRunning());

    // Speech recognition refused names itself; nothing opens for it here.
    r.current = DictationPermission::speechDenied;
    spawn(r.rig.executor, r.monitor->refresh(false));
    r.settle();
    EXPECT_EQ(record->content().title, "Speech access required");
    ASSERT_NE(p->permissionNotice()->banner(), nullptr);
    EXPECT_EQ(p->permissionNotice()->banner()->button(), nullptr);

    // An undetermined permission is not a denied one.
    r.current = DictationPermission::undetermined;
    spawn(r.rig.executor, r.monitor->refresh(false));
    r.settle();
    EXPECT_FALSE(p->permissionNotice()->isVisible());
    EXPECT_TRUE(record->isEnabled());
    EXPECT_EQ(p->statusPill()->pill().text, "Ready");
}

TEST(MenuBarPanel, ShowingThePanelAsksForAPermissionStillUndetermined) {
    PanelRig r;
    EXPECT_EQ(r.requests, 0);
    r.current = DictationPermission::undetermined;
    r.granted = DictationPermission::microphoneDenied;
    r.window.root.hide();
    r.window.show();
    r.settle();
    EXPECT_EQ(r.requests, 1);
    EXPECT_EQ(r.monitor->permission(), DictationPermission::microphoneDenied);
    EXPECT_TRUE(r.panel->permissionNotice()->isVisible());
}

TEST(MenuBarPanel, AShortcutTakeShowsHowItWasDelivered) {
    PanelRig r;
    MenuBarPanel* p = r.panel;
    r.microphone = "USB Mic";
    r.rig.script("typed words");
    ASSERT_TRUE(r.controller->start(true));
    r.settle();
    r.controller->driver().finish();
    r.settle();
    ASSERT_EQ(r.controller->automaticInsertionOutcome(), AutomaticInsertionOutcome::inserted);
    ASSERT_TRUE(p->statusLine()->isVisible());
    EXPECT_EQ(text(p->statusLine()),
              r.controller->statusTitle() + " \u00B7 " + r.controller->statusDetail("USB Mic"));
    EXPECT_FALSE(p->accessibilityNotice()->isVisible());
}

TEST(MenuBarPanel, DeliveryWithoutAccessibilityOffersToTurnItOn) {
    for (const bool canTurnOn : {true, false}) {
        PanelRig r({.requestAccessibility = canTurnOn});
        r.rig.targets->queue()->trusted = false;
        r.rig.script("copied words");
        ASSERT_TRUE(r.controller->start(true));
        r.settle();
        r.controller->driver().finish();
        r.settle();
        ASSERT_TRUE(r.controller->needsAccessibilityForPaste());
        MenuBarNoticeCard* notice = r.panel->accessibilityNotice();
        ASSERT_TRUE(notice->isVisible());
        EXPECT_EQ(text(notice->titleLabel()), MenuBarPanel::kAccessibilityTitle);
        if (!canTurnOn) {
            EXPECT_TRUE(notice->buttons().empty());
            EXPECT_EQ(spoken(notice).children, 0);
            continue;
        }
        ASSERT_EQ(buttonTitles(notice), std::vector<std::string>{"Turn On Accessibility"});
        EXPECT_GT(spoken(notice).children, 0);
        pressAccessibly(notice->buttons()[0]);
        EXPECT_EQ(r.accessibilityRequests, 1);
    }
}

TEST(MenuBarPanel, NothingRunsWhileItIsHidden) {
    PanelRig r;
    r.startTake("live");
    ASSERT_TRUE(r.panel->recordButton()->waveform()->isSampling());
    r.window.root.hide();
    r.settle();
    EXPECT_EQ(activeTimers(&r.window.root), 0);
    r.controller->cancel();
    r.settle();
}

} // namespace
} // namespace orlune::paneltest
