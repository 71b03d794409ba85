#pragma once

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Log/LogCapture.hpp"
#include "Core/Services/NoInterruptionResume.hpp"
#include "OrluneFeatures/QuickDictation/InsertionTarget.hpp"
#include "OrluneFeatures/QuickDictation/InsertionTargetCapturing.hpp"
#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"
#include "OrluneFeatures/Session/DictationSessionDriver.hpp"
#include "OrluneFeatures/Session/RecordingCoordinator.hpp"
#include "tests/OrluneFeatures/Fakes/FaultyDictationStore.hpp"
#include "tests/OrluneFeatures/Fakes/ScriptedRefiner.hpp"
#include "tests/OrluneFeatures/Fakes/ScriptedTranscriber.hpp"
#include "tests/OrluneFeatures/Fakes/SettingsFakes.hpp"
#include "tests/OrluneFeatures/Fakes/VirtualClock.hpp"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orlune::quicktest {

using E = TranscriptEvent;
using S = testsupport::ScriptedTranscriber;
using Phase = RecordingPhase::Kind;
using Answer = AutomaticTextInsertion::Outcome;

// A captured target whose answers the test sets, recording every call delivery makes.
class ScriptedTarget final : public InsertionTarget {
public:
    std::optional<std::string> name = "Editor";
    bool acceptsPaste = true;
    bool trusted = true;
    bool present = true;
    bool prepares = true;
    bool insertsDirectly = true;
    bool pastes = true;
    // prepareTarget throws Cancelled, as a cancelled wait inside the backend does.
    bool prepareCancels = false;
    // prepareTarget waits for `releasePrepare()`.
    bool holdPrepare = false;

    std::vector<std::string> copies;
    std::vector<TextInsertionIntent> prepareIntents;
    std::vector<std::string> inserts;
    int pasteCount = 0;

    void releasePrepare() {
        for (const auto& gate : gates_) {
            gate->resolve();
        }
        gates_.clear();
    }

    std::optional<std::string> applicationName() const override { return name; }
    bool acceptsExplicitPaste() const override { return acceptsPaste; }
    bool isTrusted() const override { return trusted; }
    Task<bool> hasTarget() override { return answer(present); }
    void copyToPasteboard(const std::string& text) override { copies.push_back(text); }
    Task<bool> prepareTarget(TextInsertionIntent intent) override {
        prepareIntents.push_back(intent);
        std::shared_ptr<CompletionSource<void>> gate;
        if (holdPrepare) {
            gate = std::make_shared<CompletionSource<void>>();
            gates_.push_back(gate);
        }
        return prepare(gate, prepareCancels, prepares);
    }
    Task<bool> insertDirectly(const std::string& text) override {
        inserts.push_back(text);
        return answer(insertsDirectly);
    }
    Task<PasteResult> sendPaste(const std::string&) override {
        ++pasteCount;
        return pasteAnswer(pastes ? PasteResult::posted : PasteResult::notPosted);
    }

private:
    static Task<bool> prepare(std::shared_ptr<CompletionSource<void>> gate, bool cancels,
                              bool result) {
        if (gate) {
            co_await gate->completion();
        }
        if (cancels) {
            throw Cancelled();
        }
        co_return result;
    }
    static Task<bool> answer(bool result) { co_return result; }
    static Task<PasteResult> pasteAnswer(PasteResult result) { co_return result; }

    std::vector<std::shared_ptr<CompletionSource<void>>> gates_;
};

// Hands out the next prepared target at every capture (a fresh default one when none is
// queued) and remembers what it handed out. With `holdCaptures` a capture waits for
// releaseCaptures(), as a capture that asks a slow application does.
class ScriptedTargets final : public InsertionTargetCapturing {
public:
    std::deque<std::shared_ptr<ScriptedTarget>> queued;
    std::vector<std::shared_ptr<ScriptedTarget>> captured;
    bool holdCaptures = false;
    int capturesStarted = 0;

    std::shared_ptr<ScriptedTarget> queue() {
        queued.push_back(std::make_shared<ScriptedTarget>());
        return queued.back();
    }
    void releaseCaptures() {
        for (const auto& gate : gates_) {
            gate->resolve();
        }
        gates_.clear();
    }
    Task<std::shared_ptr<InsertionTarget>> captureFocusedTarget() override {
        ++capturesStarted;
        std::shared_ptr<CompletionSource<void>> gate;
        if (holdCaptures) {
            gate = std::make_shared<CompletionSource<void>>();
            gates_.push_back(gate);
        }
        return capture(this, gate);
    }

private:
    static Task<std::shared_ptr<InsertionTarget>>
    capture(ScriptedTargets* self, std::shared_ptr<CompletionSource<void>> gate) {
        if (gate) {
            co_await gate->completion();
        }
        std::shared_ptr<ScriptedTarget> next;
        if (self->queued.empty()) {
            next = std::make_shared<ScriptedTarget>();
        } else {
            next = self->queued.front();
            self->queued.pop_front();
        }
        self->captured.push_back(next);
        co_return next;
    }

    std::vector<std::shared_ptr<CompletionSource<void>>> gates_;
};

// One manual executor (virtual time) for the settings model, the sessions the coordinator
// makes, their drivers and the controllers; scripted transcripts, refiner, store and targets.
struct QuickRig {
    settingstest::ModelFixture settingsFixture;
    ManualExecutor& executor = settingsFixture.executor;
    std::shared_ptr<SettingsViewModel> settings;
    std::shared_ptr<testsupport::ScriptedRefiner> refiner =
        std::make_shared<testsupport::ScriptedRefiner>();
    std::shared_ptr<testsupport::FaultyDictationStore> store =
        std::make_shared<testsupport::FaultyDictationStore>(executor);
    std::shared_ptr<testsupport::VirtualClock> clock =
        std::make_shared<testsupport::VirtualClock>(executor);
    std::shared_ptr<InterruptionResuming> resume = std::make_shared<NoInterruptionResume>();
    // The transcript of each session the coordinator makes, in order; a held take afterwards.
    std::deque<std::vector<S::Run>> scripts;
    TranscriptionEngine engine = TranscriptionEngine::fake;
    std::optional<std::string> engineName;
    std::vector<std::shared_ptr<DictationSession>> made;
    std::shared_ptr<RecordingCoordinator> coordinator;
    std::shared_ptr<ScriptedTargets> targets = std::make_shared<ScriptedTargets>();
    DictationPermission permission = DictationPermission::authorized;
    // What the controllers made next do with a kept upload recording; nothing offered when empty.
    QuickDictationController::KeptUploadActions keptUploads;
    std::vector<DictationPermissionRequirement> permissionAsks;
    int reloads = 0;

    // `adjust` changes the settings model's inputs before it is made.
    explicit QuickRig(std::function<void(SettingsViewModel::Inputs&)> adjust = {}) {
        SettingsViewModel::Inputs inputs = settingsFixture.modelInputs();
        if (adjust) {
            adjust(inputs);
        }
        settings = std::make_shared<SettingsViewModel>(std::move(inputs));
        coordinator = std::make_shared<RecordingCoordinator>([this] { return makeSession(); });
    }
    ~QuickRig() {
        // Ends what a test left running, so no task frame outlives the executor: a run that
        // was started but not yet begun begins first, then every take is ended.
        executor.runUntilIdle();
        for (const auto& session : made) {
            session->finish();
            session->reset();
        }
        targets->releaseCaptures();
        executor.runUntilIdle();
        for (const auto& target : targets->captured) {
            target->releasePrepare();
        }
        executor.advanceBy(Duration::seconds(100'000));
        executor.runUntilIdle();
    }

    std::shared_ptr<DictationSession> makeSession() {
        std::vector<S::Run> runs;
        if (!scripts.empty()) {
            runs = std::move(scripts.front());
            scripts.pop_front();
        } else {
            runs = {{S::holdUntilStop()}};
        }
        DictationSession::Parts parts{
            .transcriber = std::make_shared<S>(executor, std::move(runs), engine),
            .refiner = refiner,
            .store = store,
            .locale = "en-US",
            .vocabulary = {},
            .clock = clock,
            .style = StylePreset::standard(),
            .recorder = nullptr,
            .audioStore = nullptr,
            .interruptionResume = resume,
            .speechEngineName = engineName,
        };
        made.push_back(std::make_shared<DictationSession>(std::move(parts)));
        return made.back();
    }

    std::shared_ptr<QuickDictationController> makeController() {
        QuickDictationController::Inputs in;
        in.coordinator = coordinator;
        in.driver = std::make_shared<DictationSessionDriver>(executor);
        in.settings = settings;
        in.targets = targets;
        in.reloadHistory = [this] { return reload(this); };
        in.permissions = [this](DictationPermissionRequirement requirement) {
            permissionAsks.push_back(requirement);
            return permission;
        };
        in.mainExecutor = &executor;
        in.keptUploads = keptUploads;
        return std::make_shared<QuickDictationController>(std::move(in));
    }

    // A take that says `words` once finished: it listens until the finish.
    void script(const std::string& words) {
        scripts.push_back(
            {{S::emit(E::volatile_(words)), S::holdUntilStop(), S::emit(E::finalized(words))}});
    }

    void settle() { executor.runUntilIdle(); }

private:
    static Task<void> reload(QuickRig* self) {
        ++self->reloads;
        co_return;
    }
};

// What a controller's callbacks were called with.
struct Callbacks {
    std::vector<Dictation> saved;
    int insertionFinished = 0;
    int shortcutCancelled = 0;
    // The outcome seen when the insertion-finished callback ran.
    std::vector<AutomaticInsertionOutcome> outcomesAtFinish;

    void attach(QuickDictationController& controller) {
        controller.setOnDictationSaved([this](const Dictation& d) { saved.push_back(d); });
        controller.setOnAutomaticInsertionFinished([this, &controller] {
            ++insertionFinished;
            outcomesAtFinish.push_back(controller.automaticInsertionOutcome());
        });
        controller.setOnShortcutRunCancelled([this] { ++shortcutCancelled; });
    }
};

} // namespace orlune::quicktest
