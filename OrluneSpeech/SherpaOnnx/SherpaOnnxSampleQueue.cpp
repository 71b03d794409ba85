#include "OrluneSpeech/SherpaOnnx/SherpaOnnxSampleQueue.hpp"

#include "OrluneSpeech/Files/SpeechModelAudioFile.hpp"

namespace orlune {

void SherpaOnnxSampleQueue::push(const PCMBuffer& buffer) {
    static const AudioFormat kModelFormat = AudioFormat::float32(kSampleRate, 1);
    std::lock_guard lock(lock_);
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

} // namespace orlune
