#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Async/Subscription.hpp"
#include "Core/KeyboardVoice/AmbientVoiceStatus.hpp"
#include "OrluneFeatures/KeyboardVoice/AmbientActivityPresenting.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orlune {

// Turns a sequence of optional statuses into start, update and end calls on the host's
// presenter, following a status source. Main thread. Releasing it does not end what it shows.
class AmbientVoiceActivity : public std::enable_shared_from_this<AmbientVoiceActivity> {
public:
    using Provider = std::function<std::optional<AmbientVoiceStatus>()>;
    // Calls its argument whenever something the provider reads may have changed; returns the
    // subscriptions that keep it doing so.
    using ChangeSource = std::function<std::vector<Subscription>(std::function<void()>)>;

    static std::shared_ptr<AmbientVoiceActivity>
    make(std::shared_ptr<AmbientActivityPresenting> presenter, Executor& main);

    // One presenter call by the change from what is shown: start after nothing, end for
    // nothing, update between two different statuses; nothing for an equal one. A failed start
    // propagates and leaves nothing shown.
    void show(const std::optional<AmbientVoiceStatus>& status);
    // From now on keeps the presenter in step with `provider`, re-evaluated in a separate main
    // task after each change `changes` reports. A second call is ignored.
    void follow(Provider provider, ChangeSource changes);

    bool isShowing() const { return shown_.has_value(); }
    const std::optional<AmbientVoiceStatus>& shown() const { return shown_; }

private:
    AmbientVoiceActivity(std::shared_ptr<AmbientActivityPresenting> presenter, Executor& main)
        : presenter_(std::move(presenter))
        , main_(main) {}
    void track();

    std::shared_ptr<AmbientActivityPresenting> presenter_;
    Executor& main_;
    std::optional<AmbientVoiceStatus> shown_;
    bool isFollowing_ = false;
    Provider provider_;
    ChangeSource changes_;
    std::vector<Subscription> subscriptions_;
    bool retrackQueued_ = false;
};

} // namespace orlune
