/*
 * Keeps a status presenter in step with a provider. follow() subscribes to changes and evaluates
 * once at once; each later change posts one track() to the main executor, which passes the
 * provider's status to show(). There the difference from shown_ picks the presenter call.
 */
#include "OrluneFeatures/KeyboardVoice/AmbientVoiceActivity.hpp"

#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Log/OrluneLog.hpp"

namespace orlune {

std::shared_ptr<AmbientVoiceActivity>
AmbientVoiceActivity::make(std::shared_ptr<AmbientActivityPresenting> presenter, Executor& main) {
    return std::shared_ptr<AmbientVoiceActivity>(
        new AmbientVoiceActivity(std::move(presenter), main));
}

void AmbientVoiceActivity::show(const std::optional<AmbientVoiceStatus>& status) {
    if (status == shown_) {
        return;
    }
    // The statuses differ, so when nothing is shown the new one must hold a value and can be
    // dereferenced.
    if (!shown_) {
        presenter_->start(*status);
    } else if (!status) {
        presenter_->end();
    } else {
        presenter_->update(*status);
    }
    // Reached only if the presenter did not throw; after a failure shown_ keeps its old value, so
    // the next evaluation tries the same step again.
    shown_ = status;
}

void AmbientVoiceActivity::follow(Provider provider, ChangeSource changes) {
    if (isFollowing_) {
        return;
    }
    isFollowing_ = true;
    provider_ = std::move(provider);
    changes_ = std::move(changes);
    std::weak_ptr<AmbientVoiceActivity> weak = weak_from_this();
    subscriptions_ = changes_([weak] {
        const auto self = weak.lock();
        if (!self || self->retrackQueued_) {
            return;
        }
        // Changes made in one step coalesce into one evaluation after that step.
        self->retrackQueued_ = true;
        self->main_.post([weak] {
            if (const auto activity = weak.lock()) {
                // Cleared before evaluating, so that a change reported during track() queues
                // another pass instead of being lost.
                activity->retrackQueued_ = false;
                activity->track();
            }
        });
    });
    track();
}

void AmbientVoiceActivity::track() {
    try {
        show(provider_());
    } catch (...) {
        OrluneLog::dictation().error("Live Activity unavailable: " +
                                     userFacingDescription(std::current_exception()));
    }
}

} // namespace orlune
