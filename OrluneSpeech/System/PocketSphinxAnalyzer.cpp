#include "OrluneSpeech/System/PocketSphinxAnalyzer.hpp"

#include "Core/Errors/OrluneError.hpp"

#include <sphinxbase/err.h>

#include <limits>
#include <mutex>

namespace orlune {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw OrluneError::transcriberUnavailable("PocketSphinx " + what + ".");
}

// The library's log is one process-wide stream, and a decoder made with its own log file
// closes the stream that other decoders may be writing to at that moment. Switch it off once,
// before the first decoder, and never hand a decoder a log file.
void silenceLibraryLog() {
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

} // namespace

PocketSphinxAnalyzer::PocketSphinxAnalyzer(const PocketSphinxModel& model, bool partialResults)
    : partialResults_(partialResults) {
    if (const auto reason = model.missingReason()) {
        throw OrluneError::transcriberUnavailable(*reason);
    }
    const std::string hmm = model.acousticModel.string();
    const std::string lm = model.languageModel.string();
    const std::string dict = model.dictionary.string();
    // The decoder's own log goes nowhere: it is verbose and holds nothing a user needs.
    silenceLibraryLog();
    config_.reset(cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(),
                              "-dict", dict.c_str(), nullptr));
    if (!config_) {
        fail("rejected its configuration");
    }
    decoder_.reset(ps_init(config_.get()));
    if (!decoder_) {
        fail("could not load the speech model from " + hmm);
    }
}

void PocketSphinxAnalyzer::startUtterance() {
    if (ps_start_utt(decoder_.get()) < 0) {
        fail("could not start an utterance");
    }
    inUtterance_ = true;
    inSpeech_ = false;
    lastVolatile_.clear();
}

std::string PocketSphinxAnalyzer::hypothesis() const {
    const char* text = ps_get_hyp(decoder_.get(), nullptr);
    return text == nullptr ? std::string() : std::string(text);
}

void PocketSphinxAnalyzer::endUtterance(std::vector<SpeechAnalyzerResult>& results) {
    inUtterance_ = false;
    if (ps_end_utt(decoder_.get()) < 0) {
        fail("could not end an utterance");
    }
    std::string text = hypothesis();
    if (!text.empty()) {
        results.push_back({std::move(text), true});
    }
}

std::vector<SpeechAnalyzerResult>
PocketSphinxAnalyzer::analyze(std::span<const std::int16_t> samples) {
    std::vector<SpeechAnalyzerResult> results;
    if (finished_ || samples.empty()) {
        return results;
    }
    if (!inUtterance_) {
        startUtterance();
    }
    constexpr std::size_t kMaxChunk = std::numeric_limits<std::int32_t>::max() / 2;
    while (!samples.empty()) {
        const std::size_t count = std::min(samples.size(), kMaxChunk);
        if (ps_process_raw(decoder_.get(), samples.data(), count, FALSE, FALSE) < 0) {
            fail("failed while decoding");
        }
        samples = samples.subspan(count);
    }
    const bool inSpeech = ps_get_in_speech(decoder_.get()) != 0;
    if (inSpeech_ && !inSpeech) {
        // Speech gave way to silence: the utterance is over.
        endUtterance(results);
        startUtterance();
        return results;
    }
    inSpeech_ = inSpeech;
    if (partialResults_ && inSpeech) {
        std::string text = hypothesis();
        if (!text.empty() && text != lastVolatile_) {
            lastVolatile_ = text;
            results.push_back({std::move(text), false});
        }
    }
    return results;
}

std::vector<SpeechAnalyzerResult> PocketSphinxAnalyzer::finish() {
    std::vector<SpeechAnalyzerResult> results;
    if (finished_) {
        return results;
    }
    finished_ = true;
    if (inUtterance_) {
        endUtterance(results);
    }
    return results;
}

bool PocketSphinxAnalyzer::reset() {
    if (inUtterance_) {
        inUtterance_ = false;
        // The utterance's text is the abandoned stream's: nothing reads it.
        if (ps_end_utt(decoder_.get()) < 0) {
            return false;
        }
    }
    finished_ = false;
    inSpeech_ = false;
    lastVolatile_.clear();
    return true;
}

} // namespace orlune
