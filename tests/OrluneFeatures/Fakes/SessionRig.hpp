#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Services/NoInterruptionResume.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"
#include "tests/OrluneFeatures/Fakes/FaultyDictationStore.hpp"
#include "tests/OrluneFeatures/Fakes/ScriptedRecorder.hpp"
#include "tests/OrluneFeatures/Fakes/ScriptedRefiner.hpp"
#include "tests/OrluneFeatures/Fakes/ScriptedTranscriber.hpp"
#include "tests/OrluneFeatures/Fakes/VirtualClock.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace orlune::testsupport {

// Everything a scripted take needs, on one manual executor (virtual time), with a real audio
// folder so that kept and deleted recordings can be seen.
struct SessionRig {
    using E = TranscriptEvent;
    using S = ScriptedTranscriber;

    ManualExecutor executor;
    std::filesystem::path folder = SpeechFixtures::scratchFolder("session");
    std::shared_ptr<AudioFileStore> audioStore = std::make_shared<AudioFileStore>(folder / "audio");
    std::shared_ptr<ScriptedRecorder> recorder = std::make_shared<ScriptedRecorder>(audioStore);
    std::shared_ptr<ScriptedRefiner> refiner = std::make_shared<ScriptedRefiner>();
    std::shared_ptr<FaultyDictationStore> store = std::make_shared<FaultyDictationStore>(executor);
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>(executor);
    std::shared_ptr<InterruptionResuming> interruptionResume =
        std::make_shared<NoInterruptionResume>();
    std::shared_ptr<ScriptedTranscriber> transcriber;
    std::shared_ptr<DictationSession> session;
    std::vector<DictationSession::Property> changes;
    std::vector<Subscription> subscriptions;

    ~SessionRig() {
        // Ends whatever a test left running, so no task frame outlives the executor.
        if (session) {
            session->finish();
            session->reset();
        }
        executor.advanceBy(Duration::seconds(100'000));
        executor.runUntilIdle();
        std::filesystem::remove_all(folder);
    }

    // A session over a transcriber playing `runs`; `withRecorder` false leaves audio unkept.
    DictationSession& make(std::vector<S::Run> runs,
                           TranscriptionEngine engine = TranscriptionEngine::fake,
                           bool withRecorder = true, std::optional<std::string> engineName = {}) {
        transcriber = std::make_shared<ScriptedTranscriber>(executor, std::move(runs), engine);
        DictationSession::Parts parts{
            .transcriber = transcriber,
            .refiner = refiner,
            .store = store,
            .locale = "en-US",
            .vocabulary = {"Orlune"},
            .clock = clock,
            .style = StylePreset::standard(),
            .recorder = withRecorder ? recorder : nullptr,
            .audioStore = audioStore,
            .interruptionResume = interruptionResume,
            .speechEngineName = std::move(engineName),
        };
        session = std::make_shared<DictationSession>(std::move(parts));
        subscriptions.clear();
        using P = DictationSession::Property;
        for (const P p : {P::state, P::lastRecordedAudio, P::lastDictation, P::startedAt, P::pauses,
                          P::captureWasInterrupted, P::captureRecoveredFromMidStreamFailure,
                          P::midStreamFailure, P::resumeCount, P::stopRequested, P::resumeWait}) {
            subscriptions.push_back(session->observe(p, [this, p] { changes.push_back(p); }));
        }
        return *session;
    }

    // Starts the take; it runs as the executor is driven.
    Handle<Dictation> start() { return spawn(executor, session->start()); }

    // Starts the take and runs until nothing is ready (virtual time stands still).
    Handle<Dictation> startAndSettle() {
        Handle<Dictation> take = start();
        executor.runUntilIdle();
        return take;
    }

    std::size_t audioFiles() const {
        std::error_code ignored;
        if (!std::filesystem::exists(folder / "audio", ignored)) {
            return 0;
        }
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& entry :
             std::filesystem::directory_iterator(folder / "audio")) {
            ++n;
        }
        return n;
    }

    std::vector<Dictation> stored() {
        Handle<std::vector<Dictation>> all = spawn(executor, store->allDictations());
        executor.runUntilIdle();
        return all.get();
    }

    std::size_t count(DictationSession::Property property) const {
        return static_cast<std::size_t>(std::count(changes.begin(), changes.end(), property));
    }

    RecordingPhase::Kind phase() const { return session->state().phase.kind(); }
};

// The error a finished take threw, or none.
template <class T>
std::exception_ptr errorOf(const Handle<T>& handle) {
    try {
        handle.get();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

template <class Error, class T>
bool threw(const Handle<T>& handle) {
    try {
        handle.get();
    } catch (const Error&) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace orlune::testsupport
