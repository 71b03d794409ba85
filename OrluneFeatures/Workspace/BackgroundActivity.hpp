#pragma once

#include <functional>
#include <string>

namespace orlune {

// Keeps the machine from idling or sleeping while a long model download runs. `begin` starts
// one activity with a reason ("rewrite-model-download", "apple-speech-asset",
// "<model>-model-download") and returns the action that ends it; whoever begins an activity
// ends it exactly once. A value; copies share the closure.
struct BackgroundActivity {
    using End = std::function<void()>;
    using Begin = std::function<End(const std::string& reason)>;

    Begin begin;

    // Begins nothing; its end does nothing.
    static BackgroundActivity none();

    // `begin` of `reason`, or an end that does nothing when `begin` is empty or returns none.
    End start(const std::string& reason) const;
};

} // namespace orlune
