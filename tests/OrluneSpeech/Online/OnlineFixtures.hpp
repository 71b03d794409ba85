#pragma once

#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "Core/Transcription/OnlineTranscriptionConfiguration.hpp"
#include "tests/Support/Net/LoopbackHTTPServer.hpp"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orlune::testing {

// One part of a multipart upload.
struct ReceivedPart {
    std::string filename;
    std::string contentType;
    std::string content;
};

// One upload as the fake service received it.
struct ReceivedUpload {
    std::string path;
    std::string query;
    std::string contentType;
    std::string authorization;
    std::string subscriptionKey;
    std::string accept;
    // The body byte for byte; empty when the server parsed a multipart body itself (the
    // loopback server's library hands over the raw bytes of other types only).
    std::string body;
    // The parts by name, in either case.
    std::map<std::string, ReceivedPart> parts;
};

// What the fake service answers one upload with.
struct Reply {
    int status = 200;
    std::string body = R"({"text":""})";
    std::string location;
};

// A transcription service on a loopback port: it takes POSTs to any path, keeps every upload
// and answers them from a script (the last reply repeats). It can hold uploads until released,
// for tests that cancel while a request is in flight.
class FakeTranscriptionService {
public:
    explicit FakeTranscriptionService(std::vector<Reply> replies = {Reply{}});
    // Releases held uploads first, so the server's workers can end.
    ~FakeTranscriptionService();

    std::string url(const std::string& path) const { return server_->url(path); }
    std::vector<ReceivedUpload> uploads() const;
    std::size_t count() const;
    // Uploads that arrive from now on wait until release().
    void hold();
    void release();
    // How many uploads are waiting in hold.
    std::size_t held() const;

private:
    mutable std::mutex lock_;
    std::condition_variable released_;
    std::vector<Reply> replies_;
    std::vector<ReceivedUpload> uploads_;
    bool holding_ = false;
    std::size_t waiting_ = 0;
    std::unique_ptr<LoopbackHTTPServer> server_;
};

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

// The parts of a multipart body whose Content-Type names its boundary.
std::map<std::string, ReceivedPart> multipartParts(const std::string& body,
                                                   const std::string& contentType);

// The body with every occurrence of the boundary named in `contentType` replaced by "B".
std::string withPlainBoundary(std::string body, const std::string& contentType);

} // namespace orlune::testing
