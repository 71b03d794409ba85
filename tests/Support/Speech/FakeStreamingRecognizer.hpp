#pragma once

#include "Core/Async/CompletionSource.hpp"
#include "OrluneSpeech/Streaming/StreamingRecognizer.hpp"
#include "OrluneSpeech/Streaming/StreamingRecognizerKit.hpp"

#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orlune::testsupport {

// What the scripted recognizers of one kit do, and what they were asked. Tests set it up before
// the operations run and read it afterwards (one thread at a time).
struct StreamingRecognizerScript {
    // The model files a download creates (a ".mlmodelc" name becomes a folder with one file).
    std::vector<std::string> files;
    // One failure per load, taken in turn; a load with none left succeeds.
    std::deque<std::exception_ptr> loadFailures;
    // When set, every load waits for it before it downloads anything.
    std::optional<CompletionSource<void>> loadGate;
    // The partial texts, one per decodePending, in turn; an empty text reports nothing.
    std::vector<std::string> partials;
    // The decodePending with this number (1 for the first) waits for decodeGate.
    int gatedDecode = 0;
    std::optional<CompletionSource<void>> decodeGate;
    std::string finalText;
    std::exception_ptr feedFailure;
    std::exception_ptr finishFailure;
    // The reset with this number (1 for the first) fails with resetFailure.
    int failingReset = 0;
    std::exception_ptr resetFailure;

    // What happened, in order: "load", "download", "verify", "feed", "decode", "finish",
    // "reset", "release".
    std::vector<std::string> calls;
    std::int64_t framesFed = 0;
    int recognizersMade = 0;
    int resets = 0;
    int decodes = 0;
    std::size_t nextPartial = 0;

    int count(const std::string& call) const;
};

// A recognizer that follows its kit's script: its "download" creates the scripted files in the
// folder it is given (reporting the three phases), then it verifies and "loads" them.
class FakeStreamingRecognizer final : public StreamingRecognizer {
public:
    explicit FakeStreamingRecognizer(std::shared_ptr<StreamingRecognizerScript> script)
        : script_(std::move(script)) {}

    Task<void> downloadAndLoad(LoadOptions options) override;
    void feed(const PCMBuffer& buffer) override;
    Task<void> decodePending() override;
    Task<std::string> finishUtterance() override;
    Task<void> resetDecoding() override;
    Task<void> releaseModels() override;
    void setPartialTextHandler(PartialTextHandler handler) override;

private:
    static Task<void> load(std::shared_ptr<StreamingRecognizerScript> script, LoadOptions options);

    std::shared_ptr<StreamingRecognizerScript> script_;
    PartialTextHandler handler_;
};

class FakeStreamingRecognizerKit final : public StreamingRecognizerKit {
public:
    explicit FakeStreamingRecognizerKit(std::shared_ptr<StreamingRecognizerScript> script)
        : script_(std::move(script)) {}

    std::optional<std::string> unavailableReason() const override { return std::nullopt; }
    std::shared_ptr<StreamingRecognizer> makeRecognizer(StreamingSpeechModel) override {
        ++script_->recognizersMade;
        return std::make_shared<FakeStreamingRecognizer>(script_);
    }

private:
    std::shared_ptr<StreamingRecognizerScript> script_;
};

} // namespace orlune::testsupport
