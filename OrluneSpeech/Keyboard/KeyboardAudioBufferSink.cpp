/*
 * Meters and counts incoming buffers and passes them to the writer of the attached take, if there
 * is one. One lock guards the state shared by receive, the calls that change the take and the
 * getters; metering and appending run outside it.
 */
#include "OrluneSpeech/Keyboard/KeyboardAudioBufferSink.hpp"

#include "Core/Audio/AudioLevelMeter.hpp"
#include "OrluneSpeech/Audio/PCMBuffer.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"

#include <system_error>
#include <utility>

namespace orlune {

void KeyboardAudioBufferSink::PendingTake::discard() const {
    if (writer) {
        writer->finish(true);
    }
    // With an error code remove does not throw, so a file already gone is no failure.
    std::error_code ignored;
    std::filesystem::remove(url, ignored);
}

void KeyboardAudioBufferSink::stopAccepting() {
    std::lock_guard guard(lock_);
    // The take stays attached, and the buffer count and last time keep their values.
    state_.accepting = false;
    state_.snapshot.inputLevel = 0;
}

void KeyboardAudioBufferSink::attach(std::filesystem::path url,
                                     std::shared_ptr<LiveAudioTap> writer) {
    std::lock_guard guard(lock_);
    // Replaces an earlier take without finishing its writer or removing its file.
    state_.take = PendingTake{std::move(url), std::move(writer)};
    state_.snapshot.inputLevel = 0;
}

std::optional<KeyboardAudioBufferSink::PendingTake> KeyboardAudioBufferSink::detachTake() {
    std::lock_guard guard(lock_);
    // Empties the slot under the lock, so only one caller gets the take; a second call returns
    // none.
    std::optional<PendingTake> take = std::exchange(state_.take, std::nullopt);
    state_.snapshot.inputLevel = 0;
    return take;
}

void KeyboardAudioBufferSink::receive(const PCMBuffer& buffer, double time) {
    // Metered before the lock, so the lock covers only the field updates.
    float level = 0;
    if (buffer.format().channelCount > 0 && buffer.frameLength() > 0) {
        level = AudioLevelMeter::rms(buffer.floatChannel(0), buffer.frameLength());
    }
    std::shared_ptr<LiveAudioTap> writer;
    {
        std::lock_guard guard(lock_);
        // A call already past this check may still append after stopAccepting has returned.
        if (!state_.accepting) {
            return;
        }
        ++state_.snapshot.bufferCount;
        state_.snapshot.lastBufferTime = time;
        state_.snapshot.inputLevel = level;
        if (state_.take) {
            // The copied pointer keeps the writer alive once the lock is released, even if the
            // take is detached meanwhile.
            writer = state_.take->writer;
        }
    }
    // A writer finished meanwhile ignores the buffer.
    if (writer) {
        writer->append(buffer);
    }
}

KeyboardAudioBufferSink::Snapshot KeyboardAudioBufferSink::snapshot() const {
    std::lock_guard guard(lock_);
    return state_.snapshot;
}

bool KeyboardAudioBufferSink::isAccepting() const {
    std::lock_guard guard(lock_);
    return state_.accepting;
}

bool KeyboardAudioBufferSink::hasTake() const {
    std::lock_guard guard(lock_);
    return state_.take.has_value();
}

} // namespace orlune
