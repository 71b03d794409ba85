#pragma once

#include "OrluneSpeech/Audio/PCMBuffer.hpp"
#include "OrluneSpeech/Audio/PCMBufferConverter.hpp"

#include <mutex>
#include <optional>
#include <vector>

namespace orlune {

// The audio a recognizer is fed from its caller's executor, converted at once to the 16 kHz
// mono floats the speech runtime takes and kept until the recognizer's own context takes it.
// It takes audio only while open: from the load of a model to its release. The converter
// follows the buffers' format and keeps its state between buffers, so a take fed buffer by
// buffer has no seams. Thread-safe.
class SherpaOnnxSampleQueue {
public:
    static constexpr int kSampleRate = 16000;

    // Converts and queues one buffer of any PCM format; false (nothing queued) while closed.
    // Throws SpeechModelAudioFile::Error (conversionFailed) for audio it cannot convert.
    bool push(const PCMBuffer& buffer);
    // Everything queued so far, which leaves the queue.
    std::vector<float> take();
    // Forgets the queued audio and the converter's state.
    void clear();
    // Opens the queue empty, or closes it and forgets what it held.
    void open();
    void close();
    bool isOpen() const;

private:
    mutable std::mutex lock_;
    bool open_ = false;
    std::vector<float> pending_;
    std::optional<PCMBufferConverter> converter_;
};

} // namespace orlune
