#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orlune {

// One result of a speech analyzer: the text of the utterance in progress (volatile) or of an
// utterance that ended (final).
struct SpeechAnalyzerResult {
    std::string text;
    bool isFinal = false;

    bool operator==(const SpeechAnalyzerResult&) const = default;
};

// Recognises a stream of audio in the analyzer format (16 kHz mono signed 16-bit samples).
// One stream at a time; not thread-safe: one task feeds it. `reset` readies it for the next
// stream, so that a costly recogniser is built once.
class SpeechAnalyzer {
public:
    // The analyzer format's sample rate.
    static constexpr int kSampleRate = 16000;

    virtual ~SpeechAnalyzer() = default;

    // Analyzes the next samples and returns the results they produced, in order. Throws
    // OrluneError::transcriberUnavailable when the recogniser fails.
    virtual std::vector<SpeechAnalyzerResult> analyze(std::span<const std::int16_t> samples) = 0;
    // Ends the audio: the final result of the utterance still open, when it holds text.
    // Later calls return nothing.
    virtual std::vector<SpeechAnalyzerResult> finish() = 0;
    // Drops what the current stream left (an open utterance included) so the next analyze
    // starts a new stream; false when this analyzer cannot be reused.
    virtual bool reset() { return false; }
};

} // namespace orlune
