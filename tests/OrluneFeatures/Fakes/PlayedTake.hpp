#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "OrluneFeatures/Session/DictationSession.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

namespace orlune::testsupport {

// A take on the private sound server as a user makes it: starts the take on `session` and,
// once `microphoneRuns` is ready, plays `speech` into the pipe source `fifo`, then asks the
// take to finish as the user's second key press does (on `main`, where the session lives).
// Runs `main` until the take is over and hands it back.
inline Handle<Dictation> playTake(RunLoopExecutor& main,
                                  const std::shared_ptr<DictationSession>& session,
                                  std::future<void>& microphoneRuns,
                                  const std::filesystem::path& fifo,
                                  const std::filesystem::path& speech) {
    std::thread player([&] {
        ASSERT_EQ(microphoneRuns.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        PulseFeeder feeder(fifo, speech);
        EXPECT_TRUE(feeder.wait());
        // The last buffers reach the engine.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        main.post([session] { session->finish(); });
    });
    Handle<Dictation> take = spawn(main, session->start());
    main.runUntil([&take] { return take.done(); });
    player.join();
    return take;
}

} // namespace orlune::testsupport
