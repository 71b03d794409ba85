/*
 * Keeps one observable permission up to date by running at most one refresh task at a time.
 * Callers leave their wishes in two flags and await the task, whose loop takes the flags,
 * observes, asks if wanted and publishes. The flags and the task handle are shared without a lock,
 * so all of this belongs on one thread.
 */
#include "OrluneSpeech/Permissions/DictationPermissionMonitor.hpp"

#include "Core/Log/OrluneLog.hpp"

#include <string>
#include <utility>

namespace orlune {

namespace {

std::string caseName(DictationPermission permission) {
    return std::string(rawValue(permission));
}

} // namespace

// Members initialize in declaration order, so permission_ has to stay declared after the two
// functions it calls here.
DictationPermissionMonitor::DictationPermissionMonitor(Requirement requirement, Current current,
                                                       Request request)
    : requirement_(std::move(requirement))
    , current_(std::move(current))
    , request_(std::move(request))
    , permission_(current_(requirement_())) {
    OrluneLog::permissions().notice("Initialized dictation permission as " +
                                    caseName(permission_.get()));
}

Task<void> DictationPermissionMonitor::refresh(bool requesting) {
    refreshPending_ = true;
    // A plain refresh must not erase an earlier wish to ask that the loop has not taken yet.
    requestPending_ = requestPending_ || requesting;
    if (!refreshTask_) {
        refreshTask_ = spawn(currentExecutor(), runLoop(weak_from_this()));
    }
    // Awaits a copy, since the loop clears refreshTask_ before it ends.
    const Handle<void> task = *refreshTask_;
    co_await task;
}

Task<void> DictationPermissionMonitor::runLoop(std::weak_ptr<DictationPermissionMonitor> weak) {
    while (true) {
        // The strong reference lasts for one pass, including the wait for the user's answer, and
        // is renewed on the next.
        const std::shared_ptr<DictationPermissionMonitor> self = weak.lock();
        if (!self) {
            co_return;
        }
        if (!self->refreshPending_) {
            self->refreshTask_.reset();
            co_return;
        }
        // Both flags are taken before the await, so a refresh that arrives during it sets them
        // again and earns another pass.
        self->refreshPending_ = false;
        const bool requestWish = std::exchange(self->requestPending_, false);
        const DictationPermissionRequirement asked = self->requirement_();
        DictationPermission observed = self->current_(asked);
        const Logger& log = OrluneLog::permissions();
        log.notice("Observed dictation permission " + caseName(observed));
        if (requestWish && observed == DictationPermission::undetermined) {
            log.notice("Requesting undetermined dictation permission");
            observed = co_await self->request_(asked);
        }
        // An answer for `microphone` says nothing about speech, so it is published only if the
        // requirement is still the one asked about.
        if (self->requirement_() == asked) {
            self->apply(observed);
        } else {
            // The user switched engines meanwhile: redo the pass for the new requirement.
            self->refreshPending_ = true;
            self->requestPending_ = self->requestPending_ || requestWish;
        }
        if (!self->refreshPending_) {
            // No suspension lies between the check and this reset, so a later refresh finds no
            // task and starts a new one.
            self->refreshTask_.reset();
            co_return;
        }
    }
}

void DictationPermissionMonitor::apply(DictationPermission observed) {
    if (permission_.set(observed)) {
        OrluneLog::permissions().notice("Dictation permission changed to " + caseName(observed));
    }
}

} // namespace orlune
