#include "OrluneSpeech/Audio/PCMBuffer.hpp"

namespace orlune {

std::optional<PCMBuffer> PCMBuffer::make(const AudioFormat& format, std::uint32_t frameCapacity) {
    if (!format.isUsable()) {
        return std::nullopt;
    }
    const std::size_t samples = static_cast<std::size_t>(frameCapacity) * format.channelCount;
    switch (format.sampleFormat) {
    case SampleFormat::float32:
        return PCMBuffer(format, frameCapacity, std::vector<float>(samples));
    case SampleFormat::int16:
        return PCMBuffer(format, frameCapacity, std::vector<std::int16_t>(samples));
    case SampleFormat::int32:
        return PCMBuffer(format, frameCapacity, std::vector<std::int32_t>(samples));
    }
    return std::nullopt;
}

bool PCMBuffer::setFrameLength(std::uint32_t frames) {
    if (frames > frameCapacity_) {
        return false;
    }
    frameLength_ = frames;
    return true;
}

template <class T>
std::span<T> PCMBuffer::channel(std::uint32_t index) {
    auto* samples = std::get_if<std::vector<T>>(&storage_);
    if (samples == nullptr || index >= format_.channelCount) {
        return {};
    }
    return std::span<T>(*samples).subspan(static_cast<std::size_t>(index) * frameCapacity_,
                                          frameCapacity_);
}

template <class T>
std::span<const T> PCMBuffer::channel(std::uint32_t index) const {
    const auto* samples = std::get_if<std::vector<T>>(&storage_);
    if (samples == nullptr || index >= format_.channelCount) {
        return {};
    }
    return std::span<const T>(*samples).subspan(static_cast<std::size_t>(index) * frameCapacity_,
                                                frameCapacity_);
}

std::span<float> PCMBuffer::floatChannel(std::uint32_t c) {
    return channel<float>(c);
}
std::span<const float> PCMBuffer::floatChannel(std::uint32_t c) const {
    return channel<float>(c);
}
std::span<std::int16_t> PCMBuffer::int16Channel(std::uint32_t c) {
    return channel<std::int16_t>(c);
}
std::span<const std::int16_t> PCMBuffer::int16Channel(std::uint32_t c) const {
    return channel<std::int16_t>(c);
}
std::span<std::int32_t> PCMBuffer::int32Channel(std::uint32_t c) {
    return channel<std::int32_t>(c);
}
std::span<const std::int32_t> PCMBuffer::int32Channel(std::uint32_t c) const {
    return channel<std::int32_t>(c);
}

} // namespace orlune
