#include "Orlune_Vesk/App/RunningTakeEnding.hpp"

#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Subscription.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "OrluneFeatures/QuickDictation/QuickDictationController.hpp"
#include "OrluneFeatures/Session/DictationSessionDriver.hpp"

namespace orlune {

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
