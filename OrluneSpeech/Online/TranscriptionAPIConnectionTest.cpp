/*
 * Builds a second of zero samples, sends it through the ordinary transcriber and folds the outcome
 * into a Result. The configuration is checked before anything is built or sent, and errors of the
 * exchange become failure messages, while cancellation still leaves as an exception.
 */
#include "OrluneSpeech/Online/TranscriptionAPIConnectionTest.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneSpeech/Online/OnlineWaveEncoder.hpp"

#include <vector>

namespace orlune {

OnlineAudioFile TranscriptionAPIConnectionTest::silentSample() {
    // 32,000 zero bytes are 16,000 signed 16-bit samples of value 0, which is one second at 16
    // kHz.
    const std::vector<std::uint8_t> silence(OnlineWaveEncoder::kBytesPerSecond, 0);
    return OnlineAudioFile::wav(silence);
}

Task<TranscriptionAPIConnectionTest::Result>
TranscriptionAPIConnectionTest::run(OnlineTranscriptionConfiguration configuration,
                                    OnlineAudioTranscriber::Credential credential,
                                    std::shared_ptr<HTTPTransport> transport) {
    // Has to come first, because the configuration is moved into the transcriber below.
    if (const auto message = configuration.validationMessage()) {
        co_return Result::failed(*message);
    }
    const OnlineAudioTranscriber transcriber(std::move(configuration), std::move(credential),
                                             std::move(transport));
    OnlineAudioFile sample = silentSample();
    std::string language;
    std::vector<std::string> phrases;
    std::optional<Result> result;
    try {
        const std::string text =
            co_await transcriber.upload(std::move(sample), std::move(language), std::move(phrases));
        result = text.empty() ? Result::connected() : Result::failed(kWordsForSilenceMessage);
    } catch (const Cancelled&) {
        throw;
    } catch (const OnlineTranscriptionError& error) {
        result = Result::failed(error.errorDescription());
    } catch (...) {
        // Lets a cancelled run leave as Cancelled before an unrecognized exception is reported as
        // an ordinary failure.
        checkCancellation();
        result = Result::failed(kCouldNotFinishMessage);
    }
    // Holds a value here: the upload and the handlers that do not throw each set it.
    co_return std::move(*result);
}

} // namespace orlune
