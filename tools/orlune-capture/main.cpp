// orlune-capture --seconds N FILE.m4a
// Records N seconds from the preferred input (the sound server's default source unless one is
// chosen) through the application's recorder and keeps the take as FILE.m4a.

#include "Core/Async/RunBlocking.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Base/Uuid.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Audio/PulseAudioEngine.hpp"
#include "OrluneSpeech/Capture/StreamingAudioCapture.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"
#include "OrluneSpeech/Recording/MicAudioRecorder.hpp"
#include "tools/Support/CommandLine.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace orlune;

constexpr const char* kUsage = "usage: orlune-capture --seconds N FILE.m4a   (0 < N <= 3600)\n";

int usage(const std::string& problem) {
    std::fprintf(stderr, "orlune-capture: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

// A private folder for the recorder's store; removed at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr ? base : "/tmp") + "/orlune-capture.XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Moves the take to its destination, copying when the folders are on different file systems.
bool moveInto(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    if (!error) {
        return true;
    }
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    return !error;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 0;
    std::filesystem::path destination;
    try {
        const tools::CommandLine line(argc, argv, {{"--seconds", true}});
        if (line.help()) {
            std::fputs(kUsage, stderr);
            return 0;
        }
        const std::optional<std::string> given = line.value("--seconds");
        if (!given) {
            throw tools::UsageError("--seconds N is needed");
        }
        seconds = tools::numberValue("--seconds", *given, 0, 3600, "seconds");
        if (line.operands().size() != 1) {
            throw tools::UsageError(line.operands().empty() ? "no file to write"
                                                            : "more than one file to write");
        }
        destination = line.operands().front();
    } catch (const tools::UsageError& error) {
        return usage(error.what());
    }
    if (destination.extension() != ".m4a") {
        std::fputs("orlune-capture: the file name must end in .m4a\n", stderr);
        return 2;
    }
    if (const auto reason = PulseAudioEngine::unavailableReason()) {
        std::fprintf(stderr, "orlune-capture: %s\n", reason->c_str());
        return 1;
    }
    const ScratchFolder scratch;
    if (scratch.path().empty()) {
        std::fputs("orlune-capture: cannot make a temporary folder\n", stderr);
        return 1;
    }

    auto store = std::make_shared<AudioFileStore>(scratch.path() / "audio");
    auto tap = std::make_shared<LiveAudioTap>();
    MicAudioRecorder recorder(store, tap);
    StreamingAudioCapture capture(tap, nullptr);

    // Stops the take after the wall-clock length too, for a source that delivers slowly.
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::optional<std::thread> timer;

    std::optional<RecordedAudio> audio;
    float peak = 0;
    try {
        audio = runBlocking([&]() -> Task<std::optional<RecordedAudio>> {
            co_await recorder.start(Uuid::random());
            Stream<PCMBuffer> stream = capture.start();
            timer.emplace([&] {
                std::unique_lock guard(lock);
                const auto limit = std::chrono::duration<double>(seconds + 1);
                if (!finished.wait_for(guard, limit, [&] { return done; })) {
                    capture.stop();
                }
            });
            double captured = 0;
            while (auto buffer = co_await stream.next()) {
                captured += buffer->frameLength() / buffer->format().sampleRate;
                if (buffer->hasFloatData()) {
                    for (float s : buffer->floatChannel(0).first(buffer->frameLength())) {
                        peak = std::max(peak, std::abs(s));
                    }
                }
                if (captured >= seconds) {
                    capture.stop();
                }
            }
            co_return co_await recorder.stop();
        }());
    } catch (const OrluneError& error) {
        std::fprintf(stderr, "orlune-capture: %s\n", error.errorDescription().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orlune-capture: %s\n", error.what());
    }
    {
        std::lock_guard guard(lock);
        done = true;
    }
    finished.notify_all();
    if (timer) {
        timer->join();
    }
    capture.stop();
    if (!audio) {
        std::fputs("orlune-capture: nothing was recorded\n", stderr);
        return 1;
    }
    if (!moveInto(store->url(audio->filename), destination)) {
        std::fprintf(stderr, "orlune-capture: cannot write %s\n", destination.c_str());
        return 1;
    }
    std::printf("%s: %.2f s of 16 kHz mono AAC, peak %.3f\n", destination.c_str(),
                audio->durationSeconds(), static_cast<double>(peak));
    return 0;
}
