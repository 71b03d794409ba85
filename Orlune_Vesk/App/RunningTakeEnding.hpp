#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Task.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace orlune {

class DictationSession;
class DictationStore;
class QuickDictationController;
class TakeTranscripts;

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

    // The same for a process that ends without its event loop (ExitRescue): the take's
    // recording is finished now and its record saved with the words heard so far (not
    // polished), on the store's own threads, waiting at most `patience`; the words kept beside
    // the recording go once it is saved. What is not saved in time the next start recovers.
    // Returns whether it saved a take. On the thread that ends the process; never in a task.
    struct Library {
        std::shared_ptr<DictationStore> store;
        std::shared_ptr<TakeTranscripts> transcripts;
        std::string locale;
    };
    static bool saveWithoutTheLoop(const std::shared_ptr<DictationSession>& session,
                                   const Library& library,
                                   std::chrono::milliseconds patience = std::chrono::seconds(3));
};

} // namespace orlune
