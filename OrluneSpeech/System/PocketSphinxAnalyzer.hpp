#pragma once

#include "OrluneSpeech/System/PocketSphinxHandles.hpp"
#include "OrluneSpeech/System/PocketSphinxModel.hpp"
#include "OrluneSpeech/System/SpeechAnalyzer.hpp"

namespace orlune {

// The speech analyzer over PocketSphinx's continuous decoder. Utterances are delimited by the
// decoder's own voice-activity detection: when speech gives way to silence the utterance ends
// and its hypothesis becomes a final result. While an utterance runs, each change of the
// current hypothesis is a volatile result (when partial results are asked for).
class PocketSphinxAnalyzer final : public SpeechAnalyzer {
public:
    // Loads the model (about a second). Throws OrluneError::transcriberUnavailable naming the
    // package when files are missing or the decoder cannot start.
    explicit PocketSphinxAnalyzer(const PocketSphinxModel& model, bool partialResults = true);

    std::vector<SpeechAnalyzerResult> analyze(std::span<const std::int16_t> samples) override;
    std::vector<SpeechAnalyzerResult> finish() override;
    bool reset() override;

private:
    void startUtterance();
    std::string hypothesis() const;
    void endUtterance(std::vector<SpeechAnalyzerResult>& results);

    bool partialResults_;
    pocketsphinx::ConfigHandle config_;
    pocketsphinx::DecoderHandle decoder_;
    bool inUtterance_ = false;
    bool inSpeech_ = false;
    bool finished_ = false;
    std::string lastVolatile_;
};

} // namespace orlune
