// The status texts of a quick dictation in every phase, and how each delivery answer shows in
// the tray's status and in the HUD.

#include "Core/Engines/SpeechEngineKind.hpp"
#include "OrluneFeatures/HUD/HotKeyHUDContent.hpp"
#include "OrluneFeatures/OnlineSpeech/OnlineSpeechPresentation.hpp"
#include "OrluneFeatures/Session/RecordingFailureMapper.hpp"
#include "tests/OrluneFeatures/QuickDictation/QuickDictationRig.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace orlune::quicktest {
namespace {

constexpr const char* kHint = "To auto-paste: click a text field, then press Ctrl+Shift+Space. "
                              "Keep that field focused. Tray recordings are ready to copy.";
constexpr const char* kHintOff =
    "Enable Global dictation in Settings to dictate directly into another app.";

// Brings a controller to the phase a case names.
using Setup = std::function<void(QuickRig&, QuickDictationController&)>;

struct StatusCase {
    const char* name;
    Setup setup;
    std::string title;
    std::string detail;
};

void startShortcut(QuickRig& rig, QuickDictationController& controller) {
    ASSERT_TRUE(controller.start(true));
    rig.settle();
}

void startWindow(QuickRig& rig, QuickDictationController& controller) {
    controller.toggle();
    rig.settle();
}

const std::string kSystemMic =
    "System microphone \u00B7 " + std::string(displayName(SpeechEngineKind::appleSpeechAnalyzer));

std::vector<StatusCase> statusCases() {
    return {
        {"noSession", [](QuickRig&, QuickDictationController&) {}, "Ready", kHint},
        {"shortcutOff",
         [](QuickRig& rig, QuickDictationController&) {
             rig.settings->globalHotkey().setEnabled(false);
         },
         "Ready", kHintOff},
        {"listeningBeforeWords",
         [](QuickRig& rig, QuickDictationController& c) {
             rig.scripts.push_back({{S::holdUntilStop()}});
             startWindow(rig, c);
         },
         "Listening\u2026", kSystemMic},
        {"listeningWithWords",
         [](QuickRig& rig, QuickDictationController& c) {
             rig.script("hello");
             startWindow(rig, c);
         },
         "Listening \u00B7 hello", kSystemMic},
        {"listeningOnline",
         [](QuickRig& rig, QuickDictationController& c) {
             rig.engine = TranscriptionEngine::onlineAPI;
             rig.engineName = "Azure MAI";
             rig.script("never shown");
             startWindow(rig, c);
         },
         "Recording audio \u00B7 Finish to transcribe",
         "Azure MAI \u00B7 No live words. Finish, an interruption, or the one-hour limit sends "
         "audio."},
        {"listeningOnlineWithoutName",
         [](QuickRig& rig, QuickDictationController& c) {
             rig.engine = TranscriptionEngine::onlineAPI;
             rig.scripts.push_back({{S::holdUntilStop()}});
             startWindow(rig, c);
         },
         "Recording audio \u00B7 Finish to transcribe",
         "API speech \u00B7 No live words. Finish, an interruption, or the one-hour limit sends "
         "audio."},
        {"paused",
         [](QuickRig& rig, QuickDictationController& c) {
             rig.script("held");
             startWindow(rig, c);
             c.session()->pause();
             rig.settle();
         },
         "Paused \u00B7 your words are safe",
         "Something else is using the microphone. I'll carry on when it's free."},
        {"transcribing",
         [](QuickRig& rig, QuickDictationController& c) {
             rig.scripts.push_back({{S::emit(E::transcribing()), S::holdUntilStop()}});
             startWindow(rig, c);
         },
         "Transcribing audio\u2026",
         "API speech \u00B7 Microphone off. Waiting for transcription."},
        {"finalizingFromTheWindow",
         [](QuickRig& rig, QuickDictationController& c) {
             rig.refiner->delay = Duration::seconds(1);
             rig.script("words");
             startWindow(rig, c);
             c.toggle();
             rig.settle();
         },
         "Polishing with Basic (on-device)\u2026", "Your text will be ready to copy."},
        {"finalizingAShortcutRun",
         [](QuickRig& rig, QuickDictationController& c) {
             rig.refiner->delay = Duration::seconds(1);
             rig.script("words");
             startShortcut(rig, c);
             c.driver().finish();
             rig.settle();
         },
         "Polishing with Basic (on-device)\u2026",
         "Keep the original field in Editor focused for auto-paste."},
        {"finalizingAShortcutRunIntoAnUnnamedApp",
         [](QuickRig& rig, QuickDictationController& c) {
             rig.refiner->delay = Duration::seconds(1);
             rig.targets->queue()->name = std::nullopt;
             rig.script("words");
             startShortcut(rig, c);
             c.driver().finish();
             rig.settle();
         },
         "Polishing with Basic (on-device)\u2026",
         "Keep the original field in the original app focused for auto-paste."},
        {"doneFromTheWindow",
         [](QuickRig& rig, QuickDictationController& c) {
             rig.refiner->answer = [](const std::string& t) { return RefinedText{t, {}}; };
             rig.script("kept");
             startWindow(rig, c);
             c.toggle();
             rig.settle();
         },
         "Ready", "__summary__"},
    };
}

class StatusTexts : public ::testing::TestWithParam<std::size_t> {};

TEST_P(StatusTexts, TitleAndDetail) {
    const StatusCase c = statusCases().at(GetParam());
    QuickRig rig;
    rig.settings->setSpeechEngine(SpeechEngineKind::appleSpeechAnalyzer);
    rig.settings->globalHotkey().setEnabled(true);
    auto controller = rig.makeController();
    c.setup(rig, *controller);
    EXPECT_EQ(controller->statusTitle(), c.title) << c.name;
    std::string detail = c.detail;
    if (detail == "__summary__") {
        const std::string summary = controller->session()->state().cleanupSummary;
        detail = summary.empty() ? "Cleanup complete" : summary;
    }
    EXPECT_EQ(controller->statusDetail(), detail) << c.name;
    EXPECT_EQ(controller->failurePresentation(), std::nullopt) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Phases, StatusTexts,
                         ::testing::Range<std::size_t>(0, statusCases().size()),
                         [](const auto& p) { return std::string(statusCases().at(p.param).name); });

TEST(QuickDictationStatusTests, TheGivenMicrophoneNameIsShownWhileListening) {
    QuickRig rig;
    rig.settings->setSpeechEngine(SpeechEngineKind::appleSpeechAnalyzer);
    auto controller = rig.makeController();
    rig.script("words");
    controller->toggle();
    rig.settle();
    EXPECT_EQ(controller->statusDetail("USB Headset"),
              "USB Headset \u00B7 " +
                  std::string(displayName(SpeechEngineKind::appleSpeechAnalyzer)));
}

TEST(QuickDictationStatusTests, AFailedTakeShowsTheMappersTextsInBothLines) {
    QuickRig rig;
    rig.permission = DictationPermission::microphoneDenied;
    rig.scripts.push_back({{S::fail(OrluneError::microphonePermissionDenied())}});
    auto controller = rig.makeController();
    controller->toggle();
    rig.settle();
    const RecordingFailurePresentation expected = RecordingFailureMapper::presentation(
        OrluneError::microphonePermissionDenied(), DictationPermission::microphoneDenied, false);
    ASSERT_EQ(controller->failurePresentation(), expected);
    EXPECT_EQ(controller->statusTitle(), "Microphone access is off");
    EXPECT_EQ(controller->statusDetail(), expected.message);
}

TEST(QuickDictationStatusTests, AFailedOnlineTakeSaysTheUploadWasNotKept) {
    QuickRig rig;
    rig.engine = TranscriptionEngine::onlineAPI;
    rig.scripts.push_back({{S::fail(OrluneError::transcriberUnavailable("HTTP 500"))}});
    auto controller = rig.makeController();
    controller->toggle();
    rig.settle();
    const RecordingFailurePresentation base = RecordingFailureMapper::presentation(
        OrluneError::transcriberUnavailable("HTTP 500"), DictationPermission::authorized, true);
    ASSERT_FALSE(base.showsOpenSettings);
    const auto failure = controller->failurePresentation();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->title, "Online transcription failed");
    EXPECT_EQ(failure->message,
              base.message + " " + OnlineSpeechPresentation::uploadNotKeptMessage);
    EXPECT_EQ(controller->statusDetail(), failure->message);
}

// A hold-to-talk key tapped and let go at once ends before the microphone's first sound: the
// take says it was too short instead of blaming the microphone. A longer take that heard
// nothing, a microphone that fails by itself, and other failures of a short take keep the
// mapper's texts.
TEST(QuickDictationStatusTests, ATakeStoppedAtOnceThatHeardNothingSaysItWasTooShort) {
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        std::vector<S::Run> runs;
        milliseconds heldFor;
        bool stopped;
        std::optional<OrluneError> mapped;
    };
    const OrluneError nothing = OrluneError::audioInputProducedNothing();
    const std::vector<Case> cases{
        {"a tap the microphone sent nothing for",
         {{S::holdUntilStop(), S::fail(nothing)}},
         milliseconds(200),
         true,
         std::nullopt},
        {"a tap that heard no speech",
         {{S::holdUntilStop()}},
         milliseconds(300),
         true,
         std::nullopt},
        {"just under the limit",
         {{S::holdUntilStop(), S::fail(nothing)}},
         milliseconds(999),
         true,
         std::nullopt},
        {"at the limit",
         {{S::holdUntilStop(), S::fail(nothing)}},
         milliseconds(1000),
         true,
         nothing},
        {"a longer take that heard no speech",
         {{S::holdUntilStop()}},
         milliseconds(2500),
         true,
         OrluneError::noSpeechDetected()},
        {"the microphone failing by itself",
         {{S::fail(nothing, Duration::seconds(0.2))}},
         milliseconds(400),
         false,
         nothing},
        {"a tap that was interrupted",
         {{S::holdUntilStop(), S::fail(OrluneError::recordingInterrupted())}},
         milliseconds(200),
         true,
         OrluneError::recordingInterrupted()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QuickRig rig;
        rig.scripts.push_back(c.runs);
        auto controller = rig.makeController();
        ASSERT_TRUE(controller->start(true));
        rig.settle();
        rig.executor.advanceBy(Duration::seconds(static_cast<double>(c.heldFor.count()) / 1000));
        if (c.stopped) {
            controller->driver().finish();
        }
        rig.settle();
        const RecordingFailurePresentation expected =
            c.mapped ? RecordingFailureMapper::presentation(*c.mapped,
                                                            DictationPermission::authorized, false)
                     : QuickDictationController::shortTakePresentation();
        EXPECT_EQ(controller->failurePresentation(), expected);
    }
    EXPECT_EQ(QuickDictationController::shortTakePresentation(),
              (RecordingFailurePresentation{"That was too short",
                                            "The recording stopped before any speech came "
                                            "through. Keep it going while you speak, then stop it.",
                                            false}));
}

// The engine notice and the listening detail follow the downloadable model's availability.
TEST(QuickDictationStatusTests, ANotReadyModelReplacesTheMicrophoneUntilItIsReady) {
    ModelAvailability::Status status = ModelAvailability::Status::downloading(0.5);
    QuickRig rig([&status](SettingsViewModel::Inputs& in) {
        in.availabilityProvider = [&status](SpeechEngineKind kind) {
            return EngineAvailability(kind, status, downloadSizeText(kind));
        };
    });
    rig.settings->setSpeechEngine(SpeechEngineKind::nemotron);
    auto controller = rig.makeController();
    const std::string summary = rig.settings->selectedEngineAvailability().summaryLine();
    EXPECT_EQ(controller->engineNotice(), summary);
    rig.script("words");
    controller->toggle();
    rig.settle();
    EXPECT_EQ(controller->statusDetail(), summary);
    EXPECT_EQ(HotKeyHUDContent::make(*controller, *rig.settings).detail, summary);

    status = ModelAvailability::Status::ready();
    rig.settings->setSpeechEngine(SpeechEngineKind::nemotron); // refreshes the availability
    EXPECT_EQ(controller->engineNotice(), std::nullopt);
    EXPECT_EQ(controller->statusDetail(),
              "System microphone \u00B7 " + std::string(displayName(SpeechEngineKind::nemotron)));

    // Never for the system or the online engine, whatever the provider says.
    status = ModelAvailability::Status::notDownloaded();
    rig.settings->setSpeechEngine(SpeechEngineKind::appleSpeechAnalyzer);
    EXPECT_EQ(controller->engineNotice(), std::nullopt);
    rig.settings->setSpeechEngine(SpeechEngineKind::online);
    EXPECT_EQ(controller->engineNotice(), std::nullopt);
}

// How each answer of the delivery shows, in the controller's outcome, the tray's lines and
// the HUD's stage and headline.
struct DeliveryCase {
    const char* name;
    std::function<void(ScriptedTarget&)> script;
    AutomaticInsertionOutcome outcome;
    const char* title;
    // Empty: the cleanup summary.
    const char* detail;
    HotKeyHUDStage::Kind stage;
    const char* hudTitle;
};

const DeliveryCase kDeliveryCases[] = {
    {"inserted", [](ScriptedTarget&) {}, AutomaticInsertionOutcome::inserted, "Inserted", "",
     HotKeyHUDStage::Kind::inserted, "Inserted into Editor"},
    // A synthetic paste is sent, not confirmed: the headline does not claim it arrived.
    {"pasteSent", [](ScriptedTarget& t) { t.insertsDirectly = false; },
     AutomaticInsertionOutcome::pasteSent, "Paste sent",
     "Paste was sent to your app. If no text appeared, press Ctrl+V.",
     HotKeyHUDStage::Kind::pasteSent, "Paste sent"},
    {"needsAccessibility", [](ScriptedTarget& t) { t.trusted = false; },
     AutomaticInsertionOutcome::copiedNeedsAccessibility, "Copied",
     "Enable Accessibility for auto-insert. The text is on your clipboard.",
     HotKeyHUDStage::Kind::needsAccessibility, "Copied. Paste it with Ctrl+V"},
    {"targetUnavailable", [](ScriptedTarget& t) { t.present = false; },
     AutomaticInsertionOutcome::copiedTargetUnavailable, "Copied",
     "The original field is no longer focused. Click your destination and press Ctrl+V.",
     HotKeyHUDStage::Kind::copied, "Copied - press Ctrl+V"},
    {"pasteNotPosted",
     [](ScriptedTarget& t) {
         t.insertsDirectly = false;
         t.pastes = false;
     },
     AutomaticInsertionOutcome::copiedTargetUnavailable, "Copied",
     "The original field is no longer focused. Click your destination and press Ctrl+V.",
     HotKeyHUDStage::Kind::copied, "Copied - press Ctrl+V"},
    // A delivery cut short inside the backend must not leave "Inserting…" behind.
    {"cancelled", [](ScriptedTarget& t) { t.prepareCancels = true; },
     AutomaticInsertionOutcome::copiedTargetUnavailable, "Copied",
     "The original field is no longer focused. Click your destination and press Ctrl+V.",
     HotKeyHUDStage::Kind::copied, "Copied - press Ctrl+V"},
};

class DeliveryOutcomes : public ::testing::TestWithParam<DeliveryCase> {};

TEST_P(DeliveryOutcomes, ShowInTheStatusAndTheHUD) {
    const DeliveryCase& c = GetParam();
    QuickRig rig;
    auto target = rig.targets->queue();
    c.script(*target);
    auto controller = rig.makeController();
    Callbacks calls;
    calls.attach(*controller);
    rig.script("spoken words");
    ASSERT_TRUE(controller->start(true));
    rig.settle();
    controller->driver().finish();
    rig.settle();

    EXPECT_EQ(controller->automaticInsertionOutcome(), c.outcome);
    EXPECT_EQ(controller->needsAccessibilityForPaste(),
              c.outcome == AutomaticInsertionOutcome::copiedNeedsAccessibility);
    EXPECT_EQ(calls.insertionFinished, 1);
    ASSERT_FALSE(target->copies.empty()); // always also on the clipboard
    EXPECT_EQ(target->copies.back(), "SPOKEN WORDS");
    EXPECT_EQ(controller->statusTitle(), c.title);
    const std::string summary = controller->session()->state().cleanupSummary;
    const std::string expectedDetail =
        *c.detail ? std::string(c.detail) : (summary.empty() ? "Cleanup complete" : summary);
    EXPECT_EQ(controller->statusDetail(), expectedDetail);

    const HotKeyHUDContent content = HotKeyHUDContent::make(*controller, *rig.settings);
    EXPECT_EQ(content.stage.kind(), c.stage);
    EXPECT_EQ(content.stage.title(content.target), c.hudTitle);
    EXPECT_EQ(content.target, "Editor");
    EXPECT_EQ(content.result, "SPOKEN WORDS");
    EXPECT_TRUE(content.canPaste);
}

INSTANTIATE_TEST_SUITE_P(Answers, DeliveryOutcomes, ::testing::ValuesIn(kDeliveryCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(QuickDictationStatusTests, TheMappingOfEveryAnswerAndTheDetailOfEveryOutcome) {
    using O = AutomaticInsertionOutcome;
    EXPECT_EQ(QuickDictationController::outcomeFor(Answer::inserted), O::inserted);
    EXPECT_EQ(QuickDictationController::outcomeFor(Answer::pasteSent), O::pasteSent);
    EXPECT_EQ(QuickDictationController::outcomeFor(Answer::needsAccessibility),
              O::copiedNeedsAccessibility);
    EXPECT_EQ(QuickDictationController::outcomeFor(Answer::targetUnavailable),
              O::copiedTargetUnavailable);
    EXPECT_EQ(QuickDictationController::outcomeFor(Answer::cancelled), O::copiedTargetUnavailable);

    for (const O outcome : {O::idle, O::inserting, O::inserted, O::empty}) {
        EXPECT_EQ(QuickDictationController::outcomeDetail(outcome, "Polished \u00B7 2 fixes"),
                  "Polished \u00B7 2 fixes");
        EXPECT_EQ(QuickDictationController::outcomeDetail(outcome, ""), "Cleanup complete");
    }
    EXPECT_EQ(QuickDictationController::outcomeDetail(O::pasteSent, "summary"),
              "Paste was sent to your app. If no text appeared, press Ctrl+V.");
}

} // namespace
} // namespace orlune::quicktest
