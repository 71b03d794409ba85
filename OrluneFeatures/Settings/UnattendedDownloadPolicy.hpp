#pragma once

namespace orlune {

// Whether a model download that nobody asked for right now (a preparation at start-up or after
// a reconnect) may start. It is asked only about models the user has already agreed to download
// (ModelDownloadConsent::unattendedDecision): a first download always waits for the user.
struct UnattendedDownloadPolicy {
    enum class WaitReason { metered, handheld };

    // `wait` with a reason, or `start`. A value.
    class Decision {
    public:
        static Decision wait(WaitReason reason) { return Decision(false, reason); }
        static Decision start() { return Decision(true, WaitReason::metered); }

        bool isStart() const { return start_; }
        // The reason of `wait`; meaningless for `start`.
        WaitReason reason() const { return reason_; }

        // Both `start`, or both `wait` with the same reason.
        bool operator==(const Decision& other) const {
            return start_ == other.start_ && (start_ || reason_ == other.reason_);
        }

    private:
        Decision(bool start, WaitReason reason)
            : start_(start)
            , reason_(reason) {}
        bool start_;
        WaitReason reason_;
    };

    // What the decision looks at.
    struct Conditions {
        // A battery-powered handheld device, where large downloads wait for the user. Never on
        // the desktop.
        bool handheld = false;
        // The current network is metered: a download over it always asks first.
        bool networkIsExpensive = false;
    };

    UnattendedDownloadPolicy() = delete;

    // A handheld device waits (handheld), then a metered network waits (metered); otherwise
    // start.
    static Decision decide(const Conditions& conditions);
};

} // namespace orlune
