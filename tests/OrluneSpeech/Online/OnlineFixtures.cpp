/*
 * Routes a test's requests to a loopback service, keeps a run loop turning while other threads
 * work, and builds configurations and audio files. A request gets its loopback URL in data, then
 * the forward coroutine rewrites its headers, sends it and puts the asked URL on the response.
 * Setup that fails is reported by throwing.
 */
#include "tests/OrluneSpeech/Online/OnlineFixtures.hpp"

#include "OrluneSpeech/Online/OnlineAudioFile.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace orlune::testsupport {

LoopbackTransport::LoopbackTransport(const FakeTranscriptionService& service)
    : origin_(service.url(""))
    , transport_(std::make_shared<PrivateHTTPTransport>()) {}

Task<HTTPTransport::Result> LoopbackTransport::data(URLRequest request) {
    const URLComponents parts = request.url.components();
    // Path /a/b with query c=d becomes the origin plus /a/b?c=d; without a query no question mark
    // is added.
    const auto target =
        URL::parse(origin_ + parts.path + (parts.query ? "?" + *parts.query : std::string()));
    if (!target) {
        throw std::invalid_argument("cannot forward " + request.url.string());
    }
    // Copied before the request is moved away. The coroutine is static and takes its parameters by
    // value, so it doesn't depend on this object staying alive.
    URL asked = request.url;
    return forward(transport_, *target, std::move(asked), std::move(request));
}

Task<HTTPTransport::Result>
LoopbackTransport::forward(std::shared_ptr<PrivateHTTPTransport> transport, URL target, URL asked,
                           URLRequest request) {
    request.url = target;
    // Has to precede the next line, which overwrites the type being saved.
    request.setValue(request.value("Content-Type"), "X-Orlune-Content-Type");
    request.setValue(std::string("application/octet-stream"), "Content-Type");
    Result result = co_await transport->data(std::move(request));
    result.response.url = asked;
    co_return result;
}

namespace {

// Reposts itself every 5 ms so the loop keeps waking. The flag is shared because a tick can still
// be queued when runLoopUntil returns; if run later, it reads true and ends the chain.
void tick(RunLoopExecutor& loop, std::shared_ptr<std::atomic<bool>> done) {
    if (done->load()) {
        return;
    }
    loop.postAt(loop.now() + std::chrono::milliseconds(5), [&loop, done] { tick(loop, done); });
}

} // namespace

void runLoopUntil(RunLoopExecutor& loop, const std::function<bool()>& condition) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    tick(loop, done);
    loop.runUntil(condition);
    done->store(true);
}

OnlineTranscriptionConfiguration openAIConfiguration(const std::string& endpoint) {
    return {OnlineTranscriptionProvider::openAICompatible, endpoint, "whisper-1", "", 30};
}

OnlineTranscriptionConfiguration maiConfiguration() {
    return {OnlineTranscriptionProvider::azureMAI,
            "https://orlune-test.cognitiveservices.azure.com", "MAI-Transcribe-2", "2025-10-15",
            30};
}

void writeWav(const std::filesystem::path& file, const std::vector<std::uint8_t>& pcm) {
    const OnlineAudioFile wav = OnlineAudioFile::wav(pcm);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(wav.data.data()),
              static_cast<std::streamsize>(wav.data.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

void writeSilentWav(const std::filesystem::path& file, double seconds) {
    auto bytes = static_cast<std::size_t>(seconds * 32000);
    bytes -= bytes % 2;
    writeWav(file, std::vector<std::uint8_t>(bytes, 0));
}

void makeAudio(const std::filesystem::path& file, const std::string& source, double seconds) {
    // The -t stands after the input and so limits the output, as a lavfi source may be endless; -y
    // overwrites an existing file without asking.
    if (SpeechFixtures::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", source, "-t",
                             std::to_string(seconds), file.string()}) != 0) {
        throw std::runtime_error("ffmpeg could not make " + file.string());
    }
}

} // namespace orlune::testsupport
