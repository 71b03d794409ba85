#include "OrluneSpeech/SherpaOnnx/SherpaOnnxMoonshineLibrary.hpp"

#include "Core/Async/Cancellation.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelFiles.hpp"

#include <stdexcept>

namespace orlune {

namespace {

constexpr std::size_t kErrorsKept = 32;

std::string reasonOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const OrluneError& refused) {
        return refused.payload().empty() ? refused.errorDescription() : refused.payload();
    } catch (...) {
        return userFacingDescription(error);
    }
}

} // namespace

moonshine_transcript* SherpaOnnxMoonshineLibrary::Transcript::fill(
    const std::vector<SherpaOnnxUtterance::Segment>& segments) {
    texts.clear();
    lines.clear();
    texts.reserve(segments.size());
    for (const SherpaOnnxUtterance::Segment& segment : segments) {
        texts.push_back(segment.text);
    }
    for (std::size_t i = 0; i < segments.size(); ++i) {
        lines.push_back({i, texts[i].c_str(), segments[i].complete ? 1 : 0, -1});
    }
    view.lines = lines.data();
    view.line_count = lines.size();
    return &view;
}

SherpaOnnxMoonshineLibrary::SherpaOnnxMoonshineLibrary(Parts parts)
    : parts_(std::move(parts)) {
    if (!parts_.runtime || parts_.exported.layout != SherpaOnnxModelExport::Layout::moonshine) {
        throw std::invalid_argument("SherpaOnnxMoonshineLibrary needs a runtime and its export");
    }
    if (!parts_.clock) {
        parts_.clock = &std::chrono::steady_clock::now;
    }
}

std::int32_t SherpaOnnxMoonshineLibrary::fail(std::string text) {
    const std::int32_t code = nextError_--;
    errors_[code] = std::move(text);
    while (errors_.size() > kErrorsKept) {
        // Codes fall, so the oldest is the largest.
        errors_.erase(std::prev(errors_.end()));
    }
    return code;
}

SherpaOnnxMoonshineLibrary::Stream* SherpaOnnxMoonshineLibrary::streamOf(std::int32_t transcriber,
                                                                         std::int32_t stream) {
    const auto found = streams_.find(stream);
    if (found == streams_.end() || found->second.transcriber != transcriber) {
        return nullptr;
    }
    return &found->second;
}

std::int32_t SherpaOnnxMoonshineLibrary::loadTranscriberFromFiles(const char* path, std::uint32_t,
                                                                  const moonshine_option*,
                                                                  std::uint64_t, std::int32_t) {
    std::lock_guard lock(lock_);
    if (path == nullptr) {
        return fail("No Moonshine model folder was given.");
    }
    try {
        auto decoder = std::make_shared<const SherpaOnnxOfflineDecoder>(
            parts_.runtime, parts_.exported, std::filesystem::path(path), parts_.threads,
            MoonshineModelFiles::refusal("The model could not be loaded"));
        const std::int32_t handle = next_++;
        transcribers_.emplace(handle, Transcriber{std::move(decoder), {}});
        return handle;
    } catch (...) {
        return fail(reasonOf(std::current_exception()));
    }
}

void SherpaOnnxMoonshineLibrary::freeTranscriber(std::int32_t transcriber) {
    std::lock_guard lock(lock_);
    transcribers_.erase(transcriber);
}

std::int32_t SherpaOnnxMoonshineLibrary::createStream(std::int32_t transcriber, std::uint32_t,
                                                      float) {
    std::lock_guard lock(lock_);
    const auto found = transcribers_.find(transcriber);
    if (found == transcribers_.end()) {
        return fail("No such Moonshine transcriber.");
    }
    const std::shared_ptr<const SherpaOnnxOfflineDecoder> decoder = found->second.decoder;
    const std::int32_t handle = next_++;
    streams_.emplace(handle, Stream{transcriber,
                                    SherpaOnnxUtterance(
                                        [decoder](std::span<const float> samples) {
                                            return decoder->decode(samples);
                                        },
                                        parts_.clock),
                                    false,
                                    false,
                                    {}});
    return handle;
}

void SherpaOnnxMoonshineLibrary::freeStream(std::int32_t transcriber, std::int32_t stream) {
    std::lock_guard lock(lock_);
    if (streamOf(transcriber, stream) != nullptr) {
        streams_.erase(stream);
    }
}

std::int32_t SherpaOnnxMoonshineLibrary::startStream(std::int32_t transcriber,
                                                     std::int32_t stream) {
    std::lock_guard lock(lock_);
    Stream* found = streamOf(transcriber, stream);
    if (found == nullptr) {
        return fail("No such Moonshine stream.");
    }
    found->utterance.reset();
    found->started = true;
    found->stopped = false;
    return MOONSHINE_OK;
}

std::int32_t SherpaOnnxMoonshineLibrary::stopStream(std::int32_t transcriber, std::int32_t stream) {
    std::lock_guard lock(lock_);
    Stream* found = streamOf(transcriber, stream);
    if (found == nullptr) {
        return fail("No such Moonshine stream.");
    }
    found->stopped = true;
    return MOONSHINE_OK;
}

std::int32_t SherpaOnnxMoonshineLibrary::addAudioToStream(std::int32_t transcriber,
                                                          std::int32_t stream, const float* samples,
                                                          std::uint64_t sampleCount,
                                                          std::int32_t sampleRate, std::uint32_t) {
    std::lock_guard lock(lock_);
    Stream* found = streamOf(transcriber, stream);
    if (found == nullptr || !found->started || found->stopped) {
        return fail("The Moonshine stream is not running.");
    }
    if (sampleRate != SherpaOnnxOfflineDecoder::kSampleRate) {
        return fail("Moonshine takes 16 kHz audio.");
    }
    try {
        found->utterance.append(std::span<const float>(samples, sampleCount));
    } catch (...) {
        return fail(reasonOf(std::current_exception()));
    }
    return MOONSHINE_OK;
}

std::int32_t SherpaOnnxMoonshineLibrary::transcribeStream(std::int32_t transcriber,
                                                          std::int32_t stream, std::uint32_t,
                                                          moonshine_transcript** transcript) {
    std::lock_guard lock(lock_);
    Stream* found = streamOf(transcriber, stream);
    if (found == nullptr || transcript == nullptr) {
        return fail("No such Moonshine stream.");
    }
    try {
        if (found->stopped) {
            found->utterance.finish();
        } else {
            found->utterance.decodePartial();
        }
    } catch (...) {
        return fail(reasonOf(std::current_exception()));
    }
    *transcript = found->transcript.fill(found->utterance.segments());
    return MOONSHINE_OK;
}

std::int32_t SherpaOnnxMoonshineLibrary::transcribeWithoutStreaming(
    std::int32_t transcriber, const float* samples, std::uint64_t sampleCount,
    std::int32_t sampleRate, std::uint32_t, moonshine_transcript** transcript) {
    std::lock_guard lock(lock_);
    const auto found = transcribers_.find(transcriber);
    if (found == transcribers_.end() || transcript == nullptr) {
        return fail("No such Moonshine transcriber.");
    }
    if (sampleRate != SherpaOnnxOfflineDecoder::kSampleRate) {
        return fail("Moonshine takes 16 kHz audio.");
    }
    const std::shared_ptr<const SherpaOnnxOfflineDecoder> decoder = found->second.decoder;
    // A long file is many segments: a cancelled transcription stops between two of them.
    SherpaOnnxUtterance whole(
        [decoder](std::span<const float> segment) {
            checkCancellation();
            return decoder->decode(segment);
        },
        parts_.clock);
    try {
        whole.append(std::span<const float>(samples, sampleCount));
        whole.finish();
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        return fail(reasonOf(std::current_exception()));
    }
    *transcript = found->second.whole.fill(whole.segments());
    return MOONSHINE_OK;
}

std::string SherpaOnnxMoonshineLibrary::errorText(std::int32_t code) {
    std::lock_guard lock(lock_);
    const auto found = errors_.find(code);
    return found != errors_.end() ? found->second : "Moonshine error " + std::to_string(code);
}

} // namespace orlune
