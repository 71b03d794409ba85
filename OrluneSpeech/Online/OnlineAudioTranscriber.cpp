#include "OrluneSpeech/Online/OnlineAudioTranscriber.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Credentials/APIKeyText.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Net/URLError.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneSpeech/Online/OnlineTranscriptionRequest.hpp"

#include <optional>

namespace orlune {

namespace {

using Error = OnlineTranscriptionError;

Task<std::string> fixedKey(std::string key) {
    co_return key;
}

Task<void> noProgress(OnlineTranscriptionProgress) {
    co_return;
}

Task<OnlineAudioFile> readFor(OnlineTranscriptionProvider provider, std::filesystem::path file,
                              double maximumDuration) {
    co_return co_await OnlineAudioFile::read(std::move(file), provider, maximumDuration);
}

Task<OnlineAudioUpload> prepareFor(OnlineTranscriptionProvider provider, std::filesystem::path file,
                                   double maximumDuration) {
    co_return co_await OnlineAudioUpload::prepare(std::move(file), provider, maximumDuration);
}

OnlineAudioTranscriber::Credential returning(std::string key) {
    return [key = std::move(key)] { return fixedKey(key); };
}

} // namespace

OnlineAudioTranscriber::OnlineAudioTranscriber(OnlineTranscriptionConfiguration configuration_,
                                               Credential credential_,
                                               std::shared_ptr<HTTPTransport> transport_,
                                               Progress progress_)
    : configuration(std::move(configuration_))
    , credential(std::move(credential_))
    , transport(std::move(transport_))
    , progress(progress_ ? std::move(progress_) : Progress(&noProgress)) {
    const OnlineTranscriptionProvider provider = configuration.provider;
    readAudio = [provider](std::filesystem::path file, double maximum) {
        return readFor(provider, std::move(file), maximum);
    };
    prepareAudio = [provider](std::filesystem::path file, double maximum) {
        return prepareFor(provider, std::move(file), maximum);
    };
}

OnlineAudioTranscriber
OnlineAudioTranscriber::withKey(OnlineTranscriptionConfiguration configuration, std::string apiKey,
                                std::shared_ptr<HTTPTransport> transport, Progress progress) {
    return {std::move(configuration), returning(std::move(apiKey)), std::move(transport),
            std::move(progress)};
}

void OnlineAudioTranscriber::validateKey(const std::string& key) {
    if (key.empty()) {
        throw Error(Error::Kind::missingCredential);
    }
    // Never trimmed: a key pasted with a line break is refused, not repaired.
    if (APIKeyText::containsWhitespace(key)) {
        throw Error(Error::Kind::invalidCredential);
    }
}

Task<std::string> OnlineAudioTranscriber::transcribe(std::filesystem::path file,
                                                     std::string language,
                                                     std::vector<std::string> vocabulary) {
    return run(*this, std::move(file), std::move(language), std::move(vocabulary));
}

Task<std::string> OnlineAudioTranscriber::run(OnlineAudioTranscriber self,
                                              std::filesystem::path file, std::string language,
                                              std::vector<std::string> phrases) {
    checkCancellation();
    if (self.configuration.validationMessage()) {
        throw Error(Error::Kind::invalidConfiguration);
    }
    std::string key = co_await self.credential();
    checkCancellation();
    validateKey(key);
    // The reader is asked once, however many parts follow.
    self.credential = returning(std::move(key));

    const OnlineAudioUpload upload = co_await self.prepareAudio(file, self.maximumDuration);
    const auto total = static_cast<std::int64_t>(upload.files.size());
    OrluneLog::speech().info("Online transcription prepared " + std::to_string(total) +
                             " request(s)");
    std::vector<std::string> texts;
    std::int64_t completed = 0;
    try {
        const OnlineTranscriptionProgress started{0, total};
        co_await self.progress(started);
        for (const std::filesystem::path& part : upload.files) {
            checkCancellation();
            std::string text = co_await self.uploadPart(part, language, phrases);
            texts.push_back(std::move(text));
            ++completed;
            const OnlineTranscriptionProgress done{completed, total};
            co_await self.progress(done);
        }
        checkCancellation();
    } catch (const Error& error) {
        upload.removeTemporaryDirectory();
        if (total < 2) {
            throw;
        }
        OrluneLog::speech().error("Online transcription stopped after " +
                                  std::to_string(completed) + " of " + std::to_string(total) +
                                  " parts");
        throw Error::incompleteTranscription(completed, total, error);
    } catch (...) {
        upload.removeTemporaryDirectory();
        throw;
    }
    std::string joined;
    for (const std::string& text : texts) {
        if (text.empty()) {
            continue;
        }
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += text;
    }
    upload.removeTemporaryDirectory();
    co_return joined;
}

Task<OnlineAudioTranscriber> OnlineAudioTranscriber::resolvingCredential(bool forRecording) const {
    return resolve(*this, forRecording);
}

Task<OnlineAudioTranscriber> OnlineAudioTranscriber::resolve(OnlineAudioTranscriber self,
                                                             bool forRecording) {
    checkCancellation();
    if (self.configuration.validationMessage()) {
        throw Error(Error::Kind::invalidConfiguration);
    }
    std::string key = co_await self.credential();
    checkCancellation();
    validateKey(key);
    self.credential = returning(std::move(key));
    if (forRecording) {
        self.maximumDuration = kRecordingMaximumDuration;
    }
    co_return self;
}

Task<std::string> OnlineAudioTranscriber::upload(OnlineAudioFile audio, std::string language,
                                                 std::vector<std::string> phrases) const {
    return send(*this, std::move(audio), std::nullopt, std::move(language), std::move(phrases));
}

Task<std::string> OnlineAudioTranscriber::uploadPart(std::filesystem::path file,
                                                     std::string language,
                                                     std::vector<std::string> phrases) const {
    return send(*this, std::nullopt, std::move(file), std::move(language), std::move(phrases));
}

Task<std::string> OnlineAudioTranscriber::send(OnlineAudioTranscriber self,
                                               std::optional<OnlineAudioFile> audio,
                                               std::optional<std::filesystem::path> file,
                                               std::string language,
                                               std::vector<std::string> phrases) {
    try {
        checkCancellation();
        if (self.configuration.validationMessage()) {
            throw Error(Error::Kind::invalidConfiguration);
        }
        if (!audio) {
            OnlineAudioFile read = co_await self.readAudio(*file, self.maximumDuration);
            audio = std::move(read);
        }
        checkCancellation();
        const std::string key = co_await self.credential();
        checkCancellation();
        validateKey(key);
        URLRequest request =
            OnlineTranscriptionRequest::make(self.configuration, key, *audio, language, phrases);
        // The body holds its own copy of the audio: only one is kept while it is sent.
        audio.reset();
        const URL sentTo = request.url;
        HTTPTransport::Result result = co_await self.transport->data(std::move(request));
        checkCancellation();
        if (result.response.statusCode < 100) {
            throw Error(Error::Kind::invalidResponse);
        }
        OnlineTranscriptionRequest::validate(result.response.statusCode);
        // The transport follows no redirect; an answer from anywhere else is not taken.
        if (!(result.response.url == sentTo)) {
            throw Error(Error::Kind::redirectRefused);
        }
        co_return OnlineTranscriptionRequest::transcript(result.body, self.configuration.provider);
    } catch (const Cancelled&) {
        throw;
    } catch (const Error&) {
        checkCancellation();
        throw;
    } catch (const URLError& error) {
        checkCancellation();
        switch (error.code()) {
        case URLError::Code::cancelled:
            throw Cancelled();
        case URLError::Code::timedOut:
            throw Error(Error::Kind::timedOut);
        case URLError::Code::dataLengthExceedsMaximum:
            // The transport cut an over-long answer off while it arrived.
            throw Error(Error::Kind::invalidResponse);
        default:
            throw Error(Error::Kind::network);
        }
    } catch (...) {
        checkCancellation();
        throw Error(Error::Kind::network);
    }
}

} // namespace orlune
