#include "Orlune_Vesk/Panes/Notes/UndoOfferWait.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Sleep.hpp"
#include "Core/Async/Task.hpp"
#include "Core/Base/Duration.hpp"

namespace orlune {
namespace {

Task<void> waitThenClear(DeletionKey key, UndoOfferWait::Clear clear) {
    try {
        co_await sleepFor(Duration::seconds(UndoOfferWait::kSeconds));
    } catch (const Cancelled&) {
        // Ended early: the offer is over all the same.
    }
    if (clear) {
        clear(key);
    }
}

} // namespace

UndoOfferWait::~UndoOfferWait() {
    end();
}

void UndoOfferWait::follow(std::optional<DeletionKey> key, Executor& executor, Clear clear) {
    if (key == key_) {
        return;
    }
    end();
    key_ = key;
    if (key) {
        wait_ = spawn(executor, waitThenClear(*key, std::move(clear)));
    }
}

void UndoOfferWait::end() {
    if (wait_.valid()) {
        wait_.cancel();
    }
    wait_ = {};
    key_.reset();
}

} // namespace orlune
