// Long recordings through online transcription: converting a recording into WAV parts, and
// preparing and sending it whole to a loopback sink through the real transport, for 15, 30 and
// 60 minutes of audio (a 10-minute take fits one request and is sent as it is). Each case
// reports its time, the parts and bytes sent, and the peak resident memory above what the
// process held when it started (peakAboveStart_MB); the parts are streamed to and from disk, so
// that figure should not grow with the recording's length. Run one case per process
// (--benchmark_filter) for figures that no earlier case has touched.

#include "Core/Async/RunBlocking.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "OrluneSpeech/Online/OnlineAudioTranscriber.hpp"
#include "OrluneSpeech/Online/OnlineAudioUpload.hpp"
#include "bench/Support/PeakMemory.hpp"
#include "bench/Support/ScratchFolder.hpp"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace orlune {
namespace {

using bench::PeakMemory;
using bench::ScratchFolder;

// An HTTP sink on a loopback port: it reads each request whole, counts its bytes, throws them
// away and answers with a short transcript. One connection at a time, as the uploads come.
class LoopbackSink {
public:
    LoopbackSink() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on a loopback port");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackSink() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    LoopbackSink(const LoopbackSink&) = delete;
    LoopbackSink& operator=(const LoopbackSink&) = delete;

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::uint64_t bytesReceived() const { return bytes_.load(); }

private:
    void serve() {
        while (!stopping_) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            answer(client);
            ::close(client);
        }
    }
    void answer(int client) {
        std::string head;
        std::vector<char> buffer(1 << 16);
        std::size_t end = std::string::npos;
        while (end == std::string::npos) {
            const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                return;
            }
            head.append(buffer.data(), static_cast<std::size_t>(n));
            end = head.find("\r\n\r\n");
        }
        std::string lower = head.substr(0, end);
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const auto at = lower.find("content-length:");
        std::uint64_t remaining =
            at == std::string::npos ? 0 : std::strtoull(lower.c_str() + at + 15, nullptr, 10);
        const std::uint64_t already = head.size() - end - 4;
        bytes_ += head.size();
        remaining -= std::min(remaining, already);
        while (remaining > 0) {
            const ssize_t n =
                ::recv(client, buffer.data(), std::min<std::uint64_t>(buffer.size(), remaining), 0);
            if (n <= 0) {
                return;
            }
            bytes_ += static_cast<std::uint64_t>(n);
            remaining -= static_cast<std::uint64_t>(n);
        }
        const std::string body = R"({"text":"words","combinedPhrases":[{"text":"words"}]})";
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Connection: close\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\n\r\n" + body;
        (void)::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> bytes_{0};
    std::thread thread_;
};

// Sends Azure MAI's HTTPS requests to the sink's plain loopback port instead (path and query
// kept) and answers as if from the address asked for.
class ToSink final : public HTTPTransport {
public:
    explicit ToSink(const LoopbackSink& sink)
        : origin_(sink.url("")) {}
    Task<Result> data(URLRequest request) override {
        const URLComponents parts = request.url.components();
        URL asked = request.url;
        request.url = *URL::parse(origin_ + parts.path + "?" + parts.query.value_or(""));
        return forward(transport_, std::move(asked), std::move(request));
    }

private:
    static Task<Result> forward(std::shared_ptr<PrivateHTTPTransport> transport, URL asked,
                                URLRequest request) {
        Result result = co_await transport->data(std::move(request));
        result.response.url = asked;
        co_return result;
    }
    std::string origin_;
    std::shared_ptr<PrivateHTTPTransport> transport_ = std::make_shared<PrivateHTTPTransport>();
};

void run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(argv[0] + " failed");
    }
}

// A take as the application records it (16 kHz mono AAC in .m4a), of `minutes` of noise that
// pauses for half a second every four seconds, as speech does.
const std::filesystem::path& recording(int minutes) {
    static ScratchFolder folder;
    static std::map<int, std::filesystem::path> made;
    auto& file = made[minutes];
    if (file.empty()) {
        file = folder.path() / ("take-" + std::to_string(minutes) + "min.m4a");
        run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "anoisesrc=r=16000:c=pink:a=0.3",
             "-af", "volume='if(lt(mod(t,4),0.5),0.001,1)':eval=frame", "-t",
             std::to_string(minutes * 60), "-ac", "1", "-c:a", "aac", "-b:a", "32k",
             file.string()});
    }
    return file;
}

OnlineTranscriptionConfiguration configuration(OnlineTranscriptionProvider provider,
                                               const LoopbackSink& sink) {
    if (provider == OnlineTranscriptionProvider::azureMAI) {
        return {provider, "https://bench.cognitiveservices.azure.com", std::nullopt, std::nullopt,
                600};
    }
    return {provider, sink.url("/v1"), std::nullopt, std::nullopt, 600};
}

void BM_PrepareParts(benchmark::State& state) {
    const int minutes = static_cast<int>(state.range(0));
    const auto& file = recording(minutes);
    const double start = PeakMemory::currentMegabytes();
    PeakMemory::reset();
    std::size_t parts = 0;
    for (auto _ : state) {
        const OnlineAudioUpload upload = runBlocking(
            OnlineAudioUpload::prepare(file, OnlineTranscriptionProvider::openAICompatible, 3605));
        parts = upload.files.size();
        upload.removeTemporaryDirectory();
    }
    state.counters["parts"] = static_cast<double>(parts);
    state.counters["peakRSS_MB"] = PeakMemory::megabytes();
    state.counters["peakAboveStart_MB"] = PeakMemory::megabytes() - start;
}

void BM_TranscribeOnline(benchmark::State& state) {
    const auto provider = static_cast<OnlineTranscriptionProvider>(state.range(0));
    const int minutes = static_cast<int>(state.range(1));
    const auto& file = recording(minutes);
    LoopbackSink sink;
    std::shared_ptr<HTTPTransport> transport;
    if (provider == OnlineTranscriptionProvider::azureMAI) {
        transport = std::make_shared<ToSink>(sink);
    } else {
        transport = std::make_shared<PrivateHTTPTransport>();
    }
    auto transcriber =
        OnlineAudioTranscriber::withKey(configuration(provider, sink), "bench-key", transport);
    const double start = PeakMemory::currentMegabytes();
    PeakMemory::reset();
    std::string text;
    for (auto _ : state) {
        text = runBlocking(transcriber.transcribe(file, "en-US", {"Orlune"}));
    }
    std::size_t words = 0;
    for (std::size_t at = text.find("words"); at != std::string::npos;
         at = text.find("words", at + 1)) {
        ++words;
    }
    state.counters["parts"] = static_cast<double>(words);
    state.counters["sent_MB"] = static_cast<double>(sink.bytesReceived()) / 1e6;
    state.counters["peakRSS_MB"] = PeakMemory::megabytes();
    state.counters["peakAboveStart_MB"] = PeakMemory::megabytes() - start;
}

constexpr auto kOpenAI = static_cast<int>(OnlineTranscriptionProvider::openAICompatible);
constexpr auto kMAI = static_cast<int>(OnlineTranscriptionProvider::azureMAI);

BENCHMARK(BM_PrepareParts)
    ->ArgName("minutes")
    ->Arg(15)
    ->Arg(30)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_TranscribeOnline)
    ->ArgNames({"provider", "minutes"})
    ->Args({kOpenAI, 10})
    ->Args({kOpenAI, 15})
    ->Args({kOpenAI, 30})
    ->Args({kOpenAI, 60})
    ->Args({kMAI, 60})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
} // namespace orlune

int main(int argc, char** argv) {
    // Buffers of a megabyte or more are mapped and given back when freed, so that the resident
    // figures are the memory in use, not what the allocator keeps for later.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
