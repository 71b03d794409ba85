#include "Core/Insertion/AutomaticTextInsertion.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Log/LatencyTrace.hpp"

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
    if (intent == Intent::automatic) {
        const bool present = co_await destination->hasTarget();
        LatencyTrace::mark("target checked");
        if (!present) {
            co_return Outcome::targetUnavailable;
        }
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
    LatencyTrace::mark("target prepared");
    if (!prepared) {
        co_return Outcome::targetUnavailable;
    }
    try {
        const bool present = co_await destination->hasTarget();
        if (!present) {
            co_return Outcome::targetUnavailable;
        }
        // Counted only when the field holds the text afterwards.
        const bool inserted = co_await destination->insertDirectly(text);
        if (inserted) {
            co_return Outcome::inserted;
        }
        if (isCancelled()) {
            co_return Outcome::cancelled;
        }
        const bool stillPresent = co_await destination->hasTarget();
        if (!stillPresent) {
            co_return Outcome::targetUnavailable;
        }
    } catch (const Cancelled&) {
        co_return Outcome::cancelled;
    } catch (...) {
        co_return isCancelled() ? Outcome::cancelled : Outcome::targetUnavailable;
    }
    PasteResult pasted = PasteResult::notPosted;
    try {
        pasted = co_await destination->sendPaste(text);
    } catch (const Cancelled&) {
        co_return Outcome::cancelled;
    } catch (...) {
        co_return isCancelled() ? Outcome::cancelled : Outcome::targetUnavailable;
    }
    switch (pasted) {
    case PasteResult::arrived:
        // Seen in the field: the text is there whatever happens to the task now.
        co_return Outcome::inserted;
    case PasteResult::posted:
        co_return isCancelled() ? Outcome::cancelled : Outcome::pasteSent;
    case PasteResult::notPosted:
    case PasteResult::missing:
        break;
    }
    co_return isCancelled() ? Outcome::cancelled : Outcome::targetUnavailable;
}

} // namespace orlune
