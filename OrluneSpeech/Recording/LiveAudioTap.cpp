/*
 * Records a take by copying captured buffers and handing them to a single writer thread, which
 * converts, encodes and counts them. `begin` and `finish` run their work on that same thread and
 * wait, so queue order keeps them in step with the writes. The locked recording_ flag decides
 * whether a buffer is offered at all, while the rest of a take lives in State.
 */
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"

#include "Core/Log/OrluneLog.hpp"
#include "OrluneSpeech/Audio/PCMBufferConverter.hpp"

#include <future>

namespace orlune {

// Everything here is touched only on the writer thread.
struct LiveAudioTap::State {
    WriteBuffer writeBuffer;
    std::optional<std::filesystem::path> pendingURL;
    std::unique_ptr<AacFileWriter> file;
    std::optional<PCMBufferConverter> converter;
    bool failed = false;
    // Frames written after conversion, at 16 kHz, not frames captured; `finish` derives the length
    // from them.
    std::uint64_t outputFrames = 0;

    // Only the first failure of a take is logged; the flag then makes `write` skip what is still
    // queued.
    void markFailed(std::string_view why) {
        if (!failed) {
            OrluneLog::audio().error("Audio recording writer failed; capture is incomplete");
            // The cause, for whoever reads the log; the user's text stays the one above.
            OrluneLog::audio().notice("recording writer: " + std::string(why));
        }
        failed = true;
    }

    bool openFile() {
        if (!pendingURL) {
            return false;
        }
        try {
            file = std::make_unique<AacFileWriter>(*pendingURL);
            return true;
        } catch (const std::exception& error) {
            markFailed(error.what());
            return false;
        }
    }

    void write(const PCMBuffer& buffer) {
        // An empty pendingURL also drops a write that was queued behind the job of `finish`, so it
        // cannot reopen the file.
        if (failed || !pendingURL) {
            return;
        }
        // The file is opened with the first buffer, so a take without buffers creates none.
        if (!file && !openFile()) {
            return;
        }
        // Made from the first buffer's format and kept for the whole take, until `begin` or
        // `finish` resets it.
        if (!converter) {
            converter =
                PCMBufferConverter::make(buffer.format(), AacFileWriter::processingFormat());
            if (!converter) {
                markFailed("no converter for the microphone's format");
                return;
            }
        }
        const std::optional<PCMBuffer> converted = converter->convert(buffer);
        if (converted) {
            try {
                writeBuffer(*file, *converted);
            } catch (const std::exception& error) {
                markFailed(error.what());
                return;
            }
            // Counted only after the write succeeded, so a failed buffer adds nothing to the
            // length.
            outputFrames += converted->frameLength();
        } else if (converter->lastConversionFailed()) {
            markFailed("a buffer could not be converted");
        }
    }
};

LiveAudioTap::LiveAudioTap()
    : LiveAudioTap([](AacFileWriter& file, const PCMBuffer& buffer) { file.write(buffer); }) {}

LiveAudioTap::LiveAudioTap(WriteBuffer writeBuffer)
    : state_(std::make_shared<State>()) {
    state_->writeBuffer = std::move(writeBuffer);
}

LiveAudioTap::~LiveAudioTap() = default;

// The job and the promise are captured by reference, which holds because this call waits for them.
// A job must not throw, since `done` is set only after it returns.
void LiveAudioTap::runOnWriter(std::function<void()> job) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    writerQueue_.post([&job, &done] {
        job();
        done.set_value();
    });
    finished.wait();
}

bool LiveAudioTap::isRecording() const {
    std::lock_guard guard(recordingLock_);
    return recording_;
}

void LiveAudioTap::begin(const std::filesystem::path& url) {
    if (isRecording()) {
        return;
    }
    runOnWriter([state = state_.get(), &url] {
        state->pendingURL = url;
        state->file.reset();
        state->converter.reset();
        state->failed = false;
        state->outputFrames = 0;
    });
    // The flag is raised after the reset has run, so buffers of the new take cannot be queued
    // ahead of it.
    std::lock_guard guard(recordingLock_);
    recording_ = true;
}

void LiveAudioTap::append(const PCMBuffer& buffer) {
    if (!isRecording()) {
        return;
    }
    // The queued write outlives the caller's buffer, whose memory is reused.
    std::optional<PCMBuffer> copy = PCMBufferConverter::copy(buffer);
    if (copy) {
        // Shares ownership of State, so a queued write does not depend on the tap's own pointer.
        writerQueue_.post([state = state_, copied = std::move(*copy)] { state->write(copied); });
    } else {
        // Posted rather than called directly, because State belongs to the writer thread.
        writerQueue_.post([state = state_] { state->markFailed("a buffer could not be copied"); });
    }
}

std::optional<double> LiveAudioTap::finish(bool discardOnFailure) {
    {
        std::lock_guard guard(recordingLock_);
        // Lowered first so that new buffers are turned away; writes already queued run before the
        // job below.
        recording_ = false;
    }
    std::uint64_t frames = 0;
    bool hadFile = false;
    bool failed = false;
    bool completed = true;
    runOnWriter([state = state_.get(), &frames, &hadFile, &failed, &completed] {
        // Copied out because the job resets State for the next take before the caller looks at the
        // outcome.
        frames = state->outputFrames;
        hadFile = state->file != nullptr;
        failed = state->failed;
        if (state->file) {
            try {
                // With no frames the writer is dropped without being closed, and the take has no
                // length.
                if (frames > 0) {
                    state->file->close();
                }
            } catch (const std::exception& error) {
                // The file could not be completed: nothing usable is left at the URL.
                state->markFailed(error.what());
                // `failed` was copied before the close, so a failure of the close needs its own
                // flag, which voids the take even without `discardOnFailure`.
                completed = false;
            }
            state->file.reset();
        }
        state->converter.reset();
        state->pendingURL.reset();
        state->failed = false;
        state->outputFrames = 0;
    });
    if (!hadFile || frames == 0 || !completed || (discardOnFailure && failed)) {
        return std::nullopt;
    }
    // For example, 40,000 frames give 2.5 seconds; a take that failed midway gives the length
    // written until then if it is not discarded.
    return static_cast<double>(frames) / 16000.0;
}

} // namespace orlune
