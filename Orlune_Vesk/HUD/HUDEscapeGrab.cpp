#include "Orlune_Vesk/HUD/HUDEscapeGrab.hpp"

namespace orlune {

HUDEscapeGrab::HUDEscapeGrab(std::shared_ptr<X11KeyGrabber> grabber)
    : HUDEscapeGrab(std::move(grabber), Options{}) {}

HUDEscapeGrab::HUDEscapeGrab(std::shared_ptr<X11KeyGrabber> grabber, Options options)
    : grabber_(std::move(grabber))
    , options_(std::move(options))
    , monitor_(grabber_) {
    monitor_.setOnKeyDown([this] { keyDown(); });
    monitor_.setOnKeyUp([this] { keyUp(); });
    if (!options_.now) {
        watch_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            while (!stopping_) {
                wake_.wait_for(lock, options_.stall / 4);
                if (!stopping_) {
                    checkStallLocked(Clock::now());
                }
            }
        });
    }
}

HUDEscapeGrab::~HUDEscapeGrab() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (watch_.joinable()) {
        watch_.join();
    }
}

HUDEscapeGrab::Clock::time_point HUDEscapeGrab::now() const {
    return options_.now ? options_.now() : Clock::now();
}

GlobalHotKeyMonitor::RegistrationResult
HUDEscapeGrab::registerKey(std::uint32_t keyCode, const RecordingShortcut::Modifiers& modifiers) {
    const RegistrationResult result = monitor_.registerKey(keyCode, modifiers);
    if (result.kind == RegistrationResult::Kind::registered) {
        const std::lock_guard lock(mutex_);
        held_ = monitor_.key();
        wanted_ = std::pair(keyCode, modifiers);
        // Making the grab is a sign of life too.
        lastBeat_ = now();
        dropped_ = false;
    }
    return result;
}

void HUDEscapeGrab::unregister() {
    monitor_.unregister();
    const std::lock_guard lock(mutex_);
    held_.reset();
    wanted_.reset();
    dropped_ = false;
}

void HUDEscapeGrab::beat() {
    std::optional<std::pair<std::uint32_t, RecordingShortcut::Modifiers>> again;
    {
        const std::lock_guard lock(mutex_);
        lastBeat_ = now();
        if (dropped_) {
            again = wanted_;
        }
    }
    if (again) {
        // The monitor still counts the dropped grab as its own: it is let go, then made anew.
        monitor_.unregister();
        {
            const std::lock_guard lock(mutex_);
            held_.reset();
            dropped_ = false;
        }
        registerKey(again->first, again->second);
    }
}

void HUDEscapeGrab::checkStall() {
    const std::lock_guard lock(mutex_);
    checkStallLocked(now());
}

bool HUDEscapeGrab::isDropped() const {
    const std::lock_guard lock(mutex_);
    return dropped_;
}

void HUDEscapeGrab::checkStallLocked(Clock::time_point at) {
    if (held_ && !dropped_ && at - lastBeat_ >= options_.stall) {
        grabber_->releaseFromAnyThread(*held_);
        dropped_ = true;
    }
}

} // namespace orlune
