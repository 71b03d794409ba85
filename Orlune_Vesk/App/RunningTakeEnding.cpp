#include "Orlune_Vesk/App/RunningTakeEnding.hpp"

#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/Subscription.hpp"
#include "Core/Audio/TakeTranscripts.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Services/DictationStore.hpp"
#include "Core/Text/Trimming.hpp"
#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"
#include "OrluneFeatures/Session/DictationSessionDriver.hpp"
#include "Orlune_Vesk/App/RecordingRecovery.hpp"

namespace orlune {

bool RunningTakeEnding::saveWithoutTheLoop(const std::shared_ptr<DictationSession>& session,
                                           const Library& library,
                                           std::chrono::milliseconds patience) {
    if (!session || !session->takeID() || !session->startedAt() || !library.store) {
        return false;
    }
    using Kind = RecordingPhase::Kind;
    const RecordingPhase& phase = session->state().phase;
    if (!(phase.is(Kind::listening) || phase.is(Kind::paused) || phase.is(Kind::transcribing) ||
          phase.is(Kind::finalizing))) {
        return false;
    }
    const Uuid take = *session->takeID();
    const std::optional<RecordedAudio> audio = session->finishRecordingNow();
    const RecordingState& state = session->state();
    const std::string words =
        text::trimmed(state.liveTranscript.empty() ? state.finalText : state.liveTranscript);
    if (words.empty() && !audio) {
        return false;
    }
    Dictation record;
    record.id = take;
    record.createdAt = *session->startedAt();
    record.rawText = words;
    record.cleanedText = words;
    record.duration = Duration::fromSeconds(Date::now().secondsSince(record.createdAt));
    record.localeIdentifier = library.locale;
    record.engine = session->transcriber()->engine();
    record.audio = audio;
    // Without words it is a recording to listen to again, as the next start would offer it.
    if (words.empty()) {
        record.title = RecordingRecovery::kTitle;
    }

    // The store works on its own strand; the wait is a loop of this thread's own.
    RunLoopExecutor loop;
    const Handle<void> saving = spawn(loop, library.store->saveDictation(record));
    const auto deadline = loop.now() + patience;
    loop.postAt(deadline, [] {});
    loop.runUntil([&] { return saving.done() || loop.now() >= deadline; });
    bool saved = false;
    if (saving.done()) {
        try {
            saving.get();
            saved = true;
        } catch (const std::exception& error) {
            OrluneLog::dictation().error(std::string("the running take could not be saved as the "
                                                     "process ended: ") +
                                         error.what());
        }
    }
    if (saved && library.transcripts) {
        library.transcripts->remove(take);
    }
    return saved;
}

Task<void> RunningTakeEnding::finishAndAwait(std::shared_ptr<QuickDictationController> controller,
                                             Executor& executor,
                                             std::chrono::milliseconds patience) {
    if (!controller || !controller->driver().isRunning()) {
        co_return;
    }
    OrluneLog::dictation().notice("quitting: finishing the running take first");
    CompletionSource<void> ended;
    Subscription watching = controller->observe(QuickDictationController::Property::driverRunning,
                                                [weak = std::weak_ptr(controller), ended] {
                                                    const auto owner = weak.lock();
                                                    if (!owner || !owner->driver().isRunning()) {
                                                        ended.resolve();
                                                    }
                                                });
    // Transcribing or polishing already: the run ends by itself.
    controller->driver().finish();
    const Executor::TimerKey giveUp = executor.postAtCancellable(
        executor.now() + patience, [weak = std::weak_ptr(controller), ended] {
            if (const auto owner = weak.lock(); owner && owner->driver().isRunning()) {
                OrluneLog::dictation().error("quitting: the take did not end in time; cancelled");
                owner->cancel();
            }
            ended.resolve();
        });
    Completion<void> waiting = ended.completion();
    co_await std::move(waiting);
    executor.cancelTimer(giveUp);
}

} // namespace orlune
