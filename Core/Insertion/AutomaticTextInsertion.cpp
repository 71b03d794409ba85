#include "Core/Insertion/AutomaticTextInsertion.hpp"

#include "Core/Async/Cancellation.hpp"

#include <utility>

namespace orlune {

Task<AutomaticTextInsertion::Outcome> AutomaticTextInsertion::insert(
    std::string text, std::shared_ptr<TextInsertionDestination> destination, Intent intent) {
    if (isCancelled()) {
        co_return Outcome::cancelled;
    }
    destination->copyToPasteboard(text);
    if (!destination->isTrusted()) {
        co_return Outcome::needsAccessibility;
    }
    // An explicit paste may bring the application back first, so its focus is checked later.
    if (intent == Intent::automatic && !destination->hasTarget()) {
        co_return Outcome::targetUnavailable;
    }
    // The awaited steps do not fail by contract, but a task may still throw: a cancelled wait
    // inside it throws Cancelled, which is this operation's `cancelled`; anything else is a
    // failed delivery.
    bool prepared = false;
    try {
        prepared = co_await destination->prepareTarget(intent);
    } catch (const Cancelled&) {
        co_return Outcome::cancelled;
    } catch (...) {
        co_return isCancelled() ? Outcome::cancelled : Outcome::targetUnavailable;
    }
    if (isCancelled()) {
        co_return Outcome::cancelled;
    }
    if (!prepared || !destination->hasTarget()) {
        co_return Outcome::targetUnavailable;
    }
    if (destination->insertDirectly(text)) {
        co_return Outcome::inserted;
    }
    if (isCancelled()) {
        co_return Outcome::cancelled;
    }
    if (!destination->hasTarget()) {
        co_return Outcome::targetUnavailable;
    }
    bool pasted = false;
    try {
        pasted = co_await destination->sendPaste();
    } catch (const Cancelled&) {
        co_return Outcome::cancelled;
    } catch (...) {
        co_return isCancelled() ? Outcome::cancelled : Outcome::targetUnavailable;
    }
    if (isCancelled()) {
        co_return Outcome::cancelled;
    }
    co_return pasted ? Outcome::pasteSent : Outcome::targetUnavailable;
}

} // namespace orlune
