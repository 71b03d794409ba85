#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"

#include <chrono>
#include <memory>

namespace orlune {

class QuickDictationController;

// What quitting does with a take that is still running: the take is finished as the Finish
// command would finish it (what was heard is transcribed and saved, and its delivery runs),
// and the quit waits until the run has ended, so nothing is torn down under it. A run still
// going after `patience` (a save that hangs) is cancelled and forgotten, so a quit always ends.
// Main executor only.
class RunningTakeEnding {
public:
    static constexpr std::chrono::seconds kDefaultPatience{60};

    // Returns at once without a run.
    static Task<void> finishAndAwait(std::shared_ptr<QuickDictationController> controller,
                                     Executor& executor,
                                     std::chrono::milliseconds patience = kDefaultPatience);
};

} // namespace orlune
