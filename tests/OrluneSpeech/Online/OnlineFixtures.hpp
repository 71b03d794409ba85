#pragma once

#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"
#include "tests/Support/Net/FakeTranscriptionService.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orlune::testsupport {

// Sends every request to the fake service instead of its host (path and query kept) through
// the real transport, and answers as if from the address asked for: the services that need
// HTTPS are reached on the plain loopback port. The Content-Type travels as
// "X-Orlune-Content-Type" (the request's own is "application/octet-stream"), so that the
// service sees the body exactly as it went over the wire; nothing else is changed.
class LoopbackTransport final : public HTTPTransport {
public:
    explicit LoopbackTransport(const FakeTranscriptionService& service);
    Task<Result> data(URLRequest request) override;

private:
    static Task<Result> forward(std::shared_ptr<PrivateHTTPTransport> transport, URL target,
                                URL asked, URLRequest request);
    std::string origin_;
    std::shared_ptr<PrivateHTTPTransport> transport_;
};

// Runs `loop` until `condition` holds, checking it every few milliseconds of real time, for
// what another thread (a server, a decoder) makes true.
void runLoopUntil(RunLoopExecutor& loop, const std::function<bool()>& condition);

// OpenAI-compatible configurations at the fake service, and Azure MAI at a made-up host.
OnlineTranscriptionConfiguration openAIConfiguration(const std::string& endpoint);
OnlineTranscriptionConfiguration maiConfiguration();

// A WAV file of `pcm` (16 kHz mono 16-bit) at `file`.
void writeWav(const std::filesystem::path& file, const std::vector<std::uint8_t>& pcm);
// `seconds` of silence as WAV.
void writeSilentWav(const std::filesystem::path& file, double seconds);
// Audio made by ffmpeg from a lavfi source, e.g. "anullsrc=r=16000:cl=mono" or
// "sine=f=440:r=16000", `seconds` long, into `file` (its extension picks the container).
void makeAudio(const std::filesystem::path& file, const std::string& source, double seconds);

} // namespace orlune::testsupport
