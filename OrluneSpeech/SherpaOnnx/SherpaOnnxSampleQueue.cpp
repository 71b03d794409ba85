#include "OrluneSpeech/SherpaOnnx/SherpaOnnxSampleQueue.hpp"

#include "OrluneSpeech/Files/SpeechModelAudioFile.hpp"

namespace orlune {

bool SherpaOnnxSampleQueue::push(const PCMBuffer& buffer) {
    static const AudioFormat kModelFormat = AudioFormat::float32(kSampleRate, 1);
    std::lock_guard lock(lock_);
    if (!open_) {
        return false;
    }
    if (!converter_ || converter_->inputFormat() != buffer.format()) {
        converter_ = PCMBufferConverter::make(buffer.format(), kModelFormat);
    }
    if (!converter_) {
        throw SpeechModelAudioFile::Error(SpeechModelAudioFile::Failure::conversionFailed);
    }
    if (const std::optional<PCMBuffer> converted = converter_->convert(buffer)) {
        const auto samples = converted->floatChannel(0).first(converted->frameLength());
        pending_.insert(pending_.end(), samples.begin(), samples.end());
    } else if (converter_->lastConversionFailed()) {
        throw SpeechModelAudioFile::Error(SpeechModelAudioFile::Failure::conversionFailed);
    }
    return true;
}

std::vector<float> SherpaOnnxSampleQueue::take() {
    std::vector<float> samples;
    std::lock_guard lock(lock_);
    samples.swap(pending_);
    return samples;
}

void SherpaOnnxSampleQueue::clear() {
    std::lock_guard lock(lock_);
    pending_.clear();
    converter_.reset();
}

void SherpaOnnxSampleQueue::open() {
    std::lock_guard lock(lock_);
    open_ = true;
    pending_.clear();
    converter_.reset();
}

void SherpaOnnxSampleQueue::close() {
    std::lock_guard lock(lock_);
    open_ = false;
    pending_.clear();
    converter_.reset();
}

bool SherpaOnnxSampleQueue::isOpen() const {
    std::lock_guard lock(lock_);
    return open_;
}

} // namespace orlune
