/*
 * Builds recognizers that refuse their work: loading, feeding, decoding, finishing and resetting
 * all raise the error made by refusal, while releasing and setting a handler do nothing. The
 * asynchronous operations deliver that error through the task they return, whereas feed throws
 * straight at its caller.
 */
#include "OrluneSpeech/Streaming/UnavailableStreamingRecognizerKit.hpp"

#include "Core/Errors/OrluneError.hpp"

namespace orlune {

namespace {

template <class T>
Task<T> failWith(OrluneError error) {
    throw error;
    // Never reached, yet required: a co_return is what makes this function a coroutine. Without it
    // the throw would leave the call itself instead of travelling in the task. T must be
    // default-constructible for this line.
    co_return T();
}

template <>
Task<void> failWith<void>(OrluneError error) {
    throw error;
    co_return;
}

// Its tasks carry their error by value: they outlive nothing of the recognizer.
class UnavailableRecognizer final : public StreamingRecognizer {
public:
    explicit UnavailableRecognizer(std::string reason)
        : reason_(std::move(reason)) {}

    Task<void> downloadAndLoad(LoadOptions) override { return failWith<void>(refusal()); }
    void feed(const PCMBuffer&) override { throw refusal(); }
    Task<void> decodePending() override { return failWith<void>(refusal()); }
    Task<std::string> finishUtterance() override { return failWith<std::string>(refusal()); }
    Task<void> resetDecoding() override { return failWith<void>(refusal()); }
    Task<void> releaseModels() override { co_return; }
    void setPartialTextHandler(PartialTextHandler) override {}

private:
    OrluneError refusal() const { return OrluneError::transcriberUnavailable(reason_); }

    std::string reason_;
};

} // namespace

std::shared_ptr<StreamingRecognizer>
UnavailableStreamingRecognizerKit::makeRecognizer(StreamingSpeechModel) {
    return refusingRecognizer(kReason);
}

std::shared_ptr<StreamingRecognizer>
UnavailableStreamingRecognizerKit::refusingRecognizer(std::string reason) {
    return std::make_shared<UnavailableRecognizer>(std::move(reason));
}

} // namespace orlune
