/*
 * Turns an audio file into text by joining a coroutine to a detached worker thread. The coroutine
 * checks engine, access, locale and assets in that order, then starts the thread and awaits its
 * answer through a CompletionSource. The thread decodes the file, feeds an analyzer in fixed steps
 * and joins the final results. A shared stop flag carries cancellation to the decoding loop.
 */
#include "OrluneSpeech/System/SystemAudioFileTranscriber.hpp"

#include "Core/Async/CompletionSource.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Files/AudioFileDecoder.hpp"
#include "OrluneSpeech/Permissions/SpeechAuthorizationCoordinator.hpp"
#include "OrluneSpeech/System/SpeechLocaleResolver.hpp"
#include "OrluneSpeech/System/SystemSpeechRuntime.hpp"
#include "OrluneSpeech/System/TranscriptText.hpp"

#include <cstdint>
#include <optional>
#include <thread>

namespace orlune {

// An empty requestSpeech is replaced here, so run can call it unchecked. An empty progress stays
// empty and is tested before each use. The runtime must not be null.
SystemAudioFileTranscriber::SystemAudioFileTranscriber(
    std::shared_ptr<const SystemSpeechRuntime> runtime, SpeechAccess requestSpeech,
    Progress progress)
    : runtime_(std::move(runtime))
    , requestSpeech_(requestSpeech
                         ? std::move(requestSpeech)
                         : SpeechAccess(&SpeechAuthorizationCoordinator::requestSpeechAccess))
    , progress_(std::move(progress)) {}

bool SystemAudioFileTranscriber::isAvailable() const {
    return !runtime_->unavailableReason();
}

Task<std::string> SystemAudioFileTranscriber::transcribe(std::filesystem::path file,
                                                         std::string localeIdentifier,
                                                         std::vector<std::string>) {
    // Members are passed by value to a static coroutine, so the task does not depend on this
    // object staying alive.
    return run(runtime_, requestSpeech_, progress_, std::move(file), std::move(localeIdentifier));
}

Task<std::string>
SystemAudioFileTranscriber::run(std::shared_ptr<const SystemSpeechRuntime> runtime,
                                SpeechAccess requestSpeech, Progress progress,
                                std::filesystem::path file, std::string localeIdentifier) {
    if (const auto reason = runtime->unavailableReason()) {
        throw OrluneError::transcriberUnavailable(
            "The system speech engine is unavailable on this device: " + *reason);
    }
    // Asked only after the engine proved available, so an unusable engine triggers no access
    // request.
    const bool speechAllowed = co_await requestSpeech();
    if (!speechAllowed) {
        throw OrluneError::transcriberUnavailable("Speech recognition access is off.");
    }
    std::string locale = SpeechLocaleResolver::resolve(*runtime, localeIdentifier);
    co_await SpeechLocaleResolver::ensureAssets(*runtime, locale);

    struct Work {
        std::atomic<bool> stop{false};
    };
    // Shared by the cancel handler and the thread, so the flag stays valid whichever of them goes
    // first.
    auto work = std::make_shared<Work>();
    CompletionSource<std::string> source;
    source.onCancel([work] { work->stop = true; });
    // The thread owns everything it touches, so a cancelled caller may leave before it ends.
    std::thread([runtime, progress, file, locale, work, source]() mutable {
        // An optional tells the empty transcript of a file without speech, which is a success,
        // from a failure.
        std::optional<std::string> transcript;
        std::exception_ptr failure;
        try {
            // The analyzer is released when this call returns, while the runtime is still held, so
            // a reuse object owned by the runtime can take it back.
            transcript = transcribeBlocking(*runtime, file, locale, work->stop, progress);
        } catch (...) {
            // An exception leaving a thread's function would end the process; it is kept and
            // handed to the awaiting side.
            failure = std::current_exception();
        }
        // Let go of everything before answering, so nothing outlives the caller's wait.
        runtime.reset();
        work.reset();
        if (transcript) {
            source.resolve(std::move(*transcript));
        } else {
            source.fail(failure);
        }
    }).detach();
    co_return co_await source.completion();
}

std::string SystemAudioFileTranscriber::transcribeBlocking(const SystemSpeechRuntime& runtime,
                                                           const std::filesystem::path& file,
                                                           const std::string& locale,
                                                           const std::atomic<bool>& stop,
                                                           const Progress& progress) {
    AudioFileDecoder decoder(file);
    // Partial results are off because collect would drop them.
    const std::unique_ptr<SpeechAnalyzer> analyzer = runtime.makeAnalyzer(locale, false);
    std::string transcript;
    const auto collect = [&transcript](const std::vector<SpeechAnalyzerResult>& results) {
        for (const SpeechAnalyzerResult& result : results) {
            if (result.isFinal) {
                transcript = TranscriptText::joined(transcript, result.text);
            }
        }
    };
    std::vector<std::int16_t> chunk;
    // Carries samples short of a full step over to the next read. At 16000 samples a second a step
    // is 1600, so 4000 pending samples feed two steps and leave 800.
    std::vector<std::int16_t> pending;
    // Feed a tenth of a second at a time so that utterance ends are found close to where they
    // are, however the file's frames are sized.
    constexpr std::size_t kStep = AudioFileDecoder::kSampleRate / 10;
    // Counted in samples: at 16000 a second, 5 seconds are 80000 samples, or 50 steps.
    const auto reportEvery =
        static_cast<std::int64_t>(kProgressStep * AudioFileDecoder::kSampleRate);
    std::int64_t fed = 0;
    std::int64_t reported = 0;
    const auto seconds = [](std::int64_t samples) {
        return static_cast<double>(samples) / AudioFileDecoder::kSampleRate;
    };
    // The flag is tested once per read, so a chunk already read is still fed in full. Relaxed
    // order suffices because the flag guards no other data.
    while (!stop.load(std::memory_order_relaxed) && decoder.read(chunk)) {
        pending.insert(pending.end(), chunk.begin(), chunk.end());
        std::size_t offset = 0;
        while (pending.size() - offset >= kStep) {
            collect(analyzer->analyze(std::span(pending).subspan(offset, kStep)));
            offset += kStep;
            fed += static_cast<std::int64_t>(kStep);
            if (progress && fed - reported >= reportEvery) {
                reported = fed;
                progress(seconds(fed));
            }
        }
        // Erasing once per read moves the remainder once, not after every step.
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    // Without this the end of the file, up to a step short, would go unheard.
    if (!pending.empty()) {
        collect(analyzer->analyze(pending));
        fed += static_cast<std::int64_t>(pending.size());
    }
    // Closes an utterance that was still running when the audio ended.
    collect(analyzer->finish());
    // Covers the tail that the loop did not report. A file of exactly 5 seconds reports 5 twice,
    // in the loop and here; a stopped run skips this report.
    if (progress && !stop.load(std::memory_order_relaxed)) {
        progress(seconds(fed));
    }
    return transcript;
}

} // namespace orlune
