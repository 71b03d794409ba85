#pragma once

#include "Core/Async/ThreadPool.hpp"
#include "OrluneSpeech/Audio/AacFileWriter.hpp"
#include "OrluneSpeech/Audio/PCMBuffer.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace orlune {

// The recording writer beside a capture: while a take is recorded (between `begin` and
// `finish`) it converts every offered buffer to 16 kHz mono and writes it as AAC on its own
// serial writer thread. `append` only copies and queues, so the audio thread never waits for
// file work. Any writing problem logs once and stops writing for the rest of that take.
class LiveAudioTap {
public:
    // Writes one converted buffer; may throw. Replaceable for tests of write failures.
    using WriteBuffer = std::function<void(AacFileWriter&, const PCMBuffer&)>;

    LiveAudioTap();
    explicit LiveAudioTap(WriteBuffer writeBuffer);
    // Drops a take still open: its unfinished file is removed.
    ~LiveAudioTap();
    LiveAudioTap(const LiveAudioTap&) = delete;
    LiveAudioTap& operator=(const LiveAudioTap&) = delete;

    // Starts a take written to `url`; ignored while a take runs (the first file keeps growing).
    // Any thread except the writer's; waits for the writer thread.
    void begin(const std::filesystem::path& url);
    // Offers one captured buffer; does nothing unless recording. Audio thread; copies the
    // buffer (its memory is reused by the caller) and returns without waiting.
    void append(const PCMBuffer& buffer);
    // Ends the take once every queued write has run, and returns its length in seconds
    // (16 kHz frames written / 16000): none without a file, with no frame written, when the
    // file could not be completed, or when the take failed and `discardOnFailure` is set.
    // Any thread except the writer's.
    std::optional<double> finish(bool discardOnFailure);

    bool isRecording() const;

private:
    struct State;
    void runOnWriter(std::function<void()> job);

    mutable std::mutex recordingLock_;
    bool recording_ = false;
    std::shared_ptr<State> state_;
    // Last member: its destructor joins the writer thread before the state goes.
    ThreadPool writerQueue_{1};
};

} // namespace orlune
