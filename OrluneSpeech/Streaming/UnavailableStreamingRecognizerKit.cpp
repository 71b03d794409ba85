#include "OrluneSpeech/Streaming/UnavailableStreamingRecognizerKit.hpp"

#include "Core/Errors/OrluneError.hpp"

namespace orlune {

namespace {

class UnavailableRecognizer final : public StreamingRecognizer {
public:
    Task<void> downloadAndLoad(LoadOptions) override {
        throw refusal();
        co_return;
    }
    void feed(const PCMBuffer&) override { throw refusal(); }
    Task<void> decodePending() override {
        throw refusal();
        co_return;
    }
    Task<std::string> finishUtterance() override {
        throw refusal();
        co_return std::string();
    }
    Task<void> resetDecoding() override {
        throw refusal();
        co_return;
    }
    Task<void> releaseModels() override { co_return; }
    void setPartialTextHandler(PartialTextHandler) override {}

private:
    static OrluneError refusal() {
        return OrluneError::transcriberUnavailable(UnavailableStreamingRecognizerKit::kReason);
    }
};

} // namespace

std::shared_ptr<StreamingRecognizer>
UnavailableStreamingRecognizerKit::makeRecognizer(StreamingSpeechModel) {
    return std::make_shared<UnavailableRecognizer>();
}

} // namespace orlune
