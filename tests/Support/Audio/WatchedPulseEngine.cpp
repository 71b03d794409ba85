#include "tests/Support/Audio/WatchedPulseEngine.hpp"

#include <utility>

namespace orlune::testsupport {

WatchedPulseEngine::WatchedPulseEngine(std::shared_ptr<std::promise<void>> started,
                                       std::shared_ptr<std::atomic<bool>> released)
    : started_(std::move(started))
    , released_(std::move(released)) {}

WatchedPulseEngine::~WatchedPulseEngine() {
    if (released_) {
        released_->store(true);
    }
}

std::vector<AudioSourceInfo> WatchedPulseEngine::sources() {
    return real_.sources();
}

std::optional<std::string> WatchedPulseEngine::defaultSourceName() {
    return real_.defaultSourceName();
}

void WatchedPulseEngine::setInputDevice(const std::string& name) {
    real_.setInputDevice(name);
}

AudioFormat WatchedPulseEngine::inputFormat() {
    return real_.inputFormat();
}

void WatchedPulseEngine::installTap(std::uint32_t frames, const AudioFormat& format,
                                    TapBlock block) {
    real_.installTap(frames, format, std::move(block));
}

void WatchedPulseEngine::removeTap() {
    real_.removeTap();
}

void WatchedPulseEngine::start() {
    real_.start();
    if (started_) {
        started_->set_value();
        started_.reset();
    }
}

void WatchedPulseEngine::stop() {
    real_.stop();
}

} // namespace orlune::testsupport
