#pragma once

#include "Orlune_Vesk/HotKey/GlobalHotKeyMonitor.hpp"
#include "Orlune_Vesk/HotKey/X11HotKeyMonitor.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace orlune {

// The HUD's Escape as an X11 grab that a stalled application cannot keep from the desktop.
// While it is held, the HUD's hover check (every 0.25 s on the GUI thread) beats; once no beat
// has come for kStall, a thread of the grab's own drops the grab on the X connection, so Escape
// reaches the other applications again while this one hangs. The first beat after that makes
// the grab again, since the HUD still wants it. GUI thread, but for checkStall.
class HUDEscapeGrab final : public GlobalHotKeyMonitor {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kStall{2000};

    struct Options {
        std::chrono::milliseconds stall = kStall;
        // The watch's clock. Given, no thread watches: the caller calls checkStall.
        std::function<Clock::time_point()> now;
    };

    explicit HUDEscapeGrab(std::shared_ptr<X11KeyGrabber> grabber);
    HUDEscapeGrab(std::shared_ptr<X11KeyGrabber> grabber, Options options);
    ~HUDEscapeGrab() override;
    HUDEscapeGrab(const HUDEscapeGrab&) = delete;
    HUDEscapeGrab& operator=(const HUDEscapeGrab&) = delete;

    RegistrationResult registerKey(std::uint32_t keyCode,
                                   const RecordingShortcut::Modifiers& modifiers) override;
    void unregister() override;
    bool isRegistered() const override { return monitor_.isRegistered(); }

    // The hover check ran: the GUI thread is alive. Makes a dropped grab again.
    void beat();
    // Drops the held grab when no beat came for the stall. Any thread.
    void checkStall();
    // Whether the grab was dropped for want of beats and not made again yet.
    bool isDropped() const;

private:
    Clock::time_point now() const;
    void checkStallLocked(Clock::time_point now);

    std::shared_ptr<X11KeyGrabber> grabber_;
    const Options options_;
    X11HotKeyMonitor monitor_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    // The grab on the connection, and the key and modifiers it was asked for.
    std::optional<X11KeyGrabber::Key> held_;
    std::optional<std::pair<std::uint32_t, RecordingShortcut::Modifiers>> wanted_;
    Clock::time_point lastBeat_{};
    bool dropped_ = false;
    std::thread watch_;
};

} // namespace orlune
