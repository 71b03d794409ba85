#include "Core/Audio/LiveAudioLevel.hpp"

#include <algorithm>

namespace orlune {

LiveAudioLevel& LiveAudioLevel::shared() {
    static LiveAudioLevel instance(32);
    return instance;
}

LiveAudioLevel::LiveAudioLevel(std::size_t capacity)
    : ring_(std::max<std::size_t>(capacity, 1)) {}

void LiveAudioLevel::ingest(float level) {
    const std::lock_guard guard(lock_);
    ++ingested_;
    const std::size_t capacity = ring_.size();
    if (size_ < capacity) {
        ring_[(start_ + size_) % capacity] = level;
        ++size_;
    } else {
        ring_[start_] = level;
        start_ = (start_ + 1) % capacity;
    }
}

std::vector<float> LiveAudioLevel::snapshot() const {
    std::vector<float> out;
    snapshot(out);
    return out;
}

void LiveAudioLevel::snapshot(std::vector<float>& into) const {
    const std::lock_guard guard(lock_);
    into.clear();
    into.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i) {
        into.push_back(ring_[(start_ + i) % ring_.size()]);
    }
}

std::uint64_t LiveAudioLevel::ingestedCount() const {
    const std::lock_guard guard(lock_);
    return ingested_;
}

void LiveAudioLevel::reset() {
    const std::lock_guard guard(lock_);
    start_ = 0;
    size_ = 0;
}

} // namespace orlune
