#pragma once

#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Services/SpeechTranscribing.hpp"
#include "OrluneSpeech/Capture/StreamingAudioCapture.hpp"
#include "tests/OrluneSpeech/SherpaOnnx/SherpaOnnxTestLoop.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Audio/WatchedPulseEngine.hpp"
#include "tests/Support/Speech/TranscriptOutcome.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace orlune::sherpatest {

// A live take from the private sound server's pipe source: the speech is fed once the
// microphone runs and the take stopped after it; the transcript is read to its end, and then
// the take is waited for until it has let its capture go and `busy` says it is done, so that
// nothing of it is left for the workers when they shut down (a take goes on a little after its
// last event).
class PipeTake {
public:
    using MakeCapture =
        std::function<std::unique_ptr<StreamingAudioCapture>(std::shared_ptr<LiveAudioTap>)>;

    // What the transcriber's parts take: the server's engine, watched.
    MakeCapture capture() const {
        return [started = started_, released = released_](std::shared_ptr<LiveAudioTap> tap) {
            return std::make_unique<StreamingAudioCapture>(
                std::move(tap), nullptr,
                std::make_unique<testsupport::WatchedPulseEngine>(started, released));
        };
    }

    testsupport::TranscriptOutcome run(RunLoopExecutor& loop,
                                       const testsupport::PulseTestServer& server,
                                       const std::filesystem::path& raw,
                                       SpeechTranscribing& transcriber,
                                       const std::function<bool()>& busy) {
        using namespace std::chrono_literals;
        std::future<void> running = started_->get_future();
        transcriber.beginRun();
        std::thread player([&] {
            if (running.wait_for(60s) == std::future_status::ready) {
                testsupport::PulseFeeder feeder(server.fifo(), raw);
                EXPECT_TRUE(feeder.wait());
                std::this_thread::sleep_for(500ms); // let the last buffers through
            }
            transcriber.requestStop();
        });
        testsupport::TranscriptOutcome outcome =
            await(loop, testsupport::drainTranscript(transcriber.transcribe("en-US", {})));
        player.join();
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while ((!released_->load() || busy()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_TRUE(released_->load() && !busy()) << "the take never ended";
        return outcome;
    }

private:
    std::shared_ptr<std::promise<void>> started_ = std::make_shared<std::promise<void>>();
    std::shared_ptr<std::atomic<bool>> released_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace orlune::sherpatest
