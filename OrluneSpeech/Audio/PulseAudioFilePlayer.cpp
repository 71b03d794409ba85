#include "OrluneSpeech/Audio/PulseAudioFilePlayer.hpp"

#include "OrluneSpeech/Audio/AudioPlaybackError.hpp"
#include "OrluneSpeech/Audio/PulseConnection.hpp"
#include "OrluneSpeech/Files/AudioFileDecoder.hpp"
#include "OrluneSpeech/Files/AudioFileDurationReader.hpp"
#include "OrluneSpeech/Files/AudioFileReadError.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

namespace orlune {
namespace {

// Short enough that a pause or a seek is heard at once, long enough for a loaded machine.
constexpr pa_usec_t kTargetLatency = 150 * PA_USEC_PER_MSEC;

using Reason = AudioPlaybackError::Reason;

std::string streamRefused(const std::string& reason) {
    return "The sound server refused to play (" + reason + ").";
}

// What the end-of-playback jobs on the owner's executor look at. Shared with them, so a job
// that runs after the player has gone, or after a seek overtook the end it reports, does nothing.
struct Callbacks {
    std::atomic<bool> alive{true};
    std::atomic<std::uint64_t> generation{0};
    // Owner's thread only (the jobs run there too).
    AudioFilePlayer::FinishHandler handler;
};

} // namespace

struct PulseAudioFilePlayer::Impl {
    explicit Impl(Executor& callbackExecutor)
        : executor(callbackExecutor) {}

    ~Impl() {
        callbacks->alive.store(false);
        if (connection.mainloop() != nullptr) {
            PulseConnection::Lock locked(connection);
            releaseStream();
        }
    }

    // Declared first: goes last, after the stream it serves.
    PulseConnection connection{kClientName};
    Executor& executor;
    std::shared_ptr<Callbacks> callbacks = std::make_shared<Callbacks>();
    std::optional<AudioFileDecoder> decoder;
    double duration = 0;
    pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, AudioFileDecoder::kSampleRate, 1};

    // Touched with the loop locked only. A stream exists only while playing: every start, be
    // it the first, after a pause or after a seek, is a new stream, whose clock starts at 0
    // when its first sample is heard, so the place heard is `segmentStart` plus that clock.
    // Pausing or seeking drops the old stream and what the sink still held of it.
    pa_stream* stream = nullptr;
    pa_operation* drain = nullptr;
    std::vector<float> chunk;
    // Bumped by every new place or stream: an end reported for an older one is stale.
    std::uint64_t generation = 0;
    double segmentStart = 0;
    bool decodedToEnd = false;
    bool ended = false;
    std::optional<std::string> failure;

    // Writes what the server asks for; at the file's end asks the server to drain the stream.
    void fill() {
        if (stream == nullptr || decodedToEnd) {
            return;
        }
        std::size_t writable = pa_stream_writable_size(stream);
        while (writable != static_cast<std::size_t>(-1) && writable > 0) {
            bool more = false;
            try {
                more = decoder->read(chunk);
            } catch (const AudioFileReadError&) {
                // Damaged part-way: what decoded has played, and that is the end.
                more = false;
            }
            if (!more) {
                decodedToEnd = true;
                startDrain();
                return;
            }
            const std::size_t bytes = chunk.size() * sizeof(float);
            if (pa_stream_write(stream, chunk.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                return;
            }
            writable = bytes >= writable ? 0 : writable - bytes;
        }
    }

    void startDrain() {
        cancelDrain();
        drain = pa_stream_drain(
            stream,
            [](pa_stream*, int success, void* self) {
                static_cast<Impl*>(self)->drained(success != 0);
            },
            this);
    }

    void cancelDrain() {
        if (drain != nullptr) {
            pa_operation_cancel(drain);
            pa_operation_unref(drain);
            drain = nullptr;
        }
    }

    // Loop thread: the last sample has been heard.
    void drained(bool success) {
        if (drain != nullptr) {
            pa_operation_unref(drain);
            drain = nullptr;
        }
        if (success && stream != nullptr) {
            ended = true;
            postFinish(std::nullopt);
        }
    }

    void postFinish(std::optional<std::string> lost) {
        executor.post([shared = callbacks, reported = generation, lost] {
            if (!shared->alive.load() || shared->generation.load() != reported ||
                !shared->handler) {
                return;
            }
            const AudioFilePlayer::FinishHandler handler = shared->handler;
            handler(lost);
        });
    }

    // Loop thread.
    void streamStateChanged() {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && !failure) {
            failure = lostText();
            cancelDrain();
            postFinish(failure);
        }
        connection.signal();
    }

    void bump() {
        ++generation;
        callbacks->generation.store(generation);
    }

    void releaseStream() {
        cancelDrain();
        if (stream == nullptr) {
            return;
        }
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        stream = nullptr;
    }

    // Owner's thread, locked: a playing stream from `segmentStart` on. Throws
    // AudioPlaybackError.
    void startStream() {
        bump();
        failure.reset();
        if (!connection.isReady()) {
            throw AudioPlaybackError(Reason::soundServerUnavailable, lostText());
        }
        stream = pa_stream_new(connection.context(), "Recording", &spec, nullptr);
        if (stream == nullptr) {
            throw AudioPlaybackError(Reason::soundServerUnavailable, refusedText());
        }
        pa_stream_set_state_callback(
            stream, [](pa_stream*, void* s) { static_cast<Impl*>(s)->streamStateChanged(); }, this);
        pa_stream_set_write_callback(
            stream, [](pa_stream*, std::size_t, void* s) { static_cast<Impl*>(s)->fill(); }, this);
        pa_buffer_attr attributes;
        std::memset(&attributes, 0xff, sizeof attributes);
        attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetLatency, &spec));
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
            const std::string text = refusedText();
            releaseStream();
            throw AudioPlaybackError(Reason::soundServerUnavailable, text);
        }
        while (pa_stream_get_state(stream) != PA_STREAM_READY) {
            if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
                const std::string text = refusedText();
                releaseStream();
                failure.reset();
                throw AudioPlaybackError(Reason::soundServerUnavailable, text);
            }
            connection.wait();
        }
        fill();
    }

    // Owner's thread, locked: the next start begins at `seconds` (clamped to the file).
    void moveTo(double seconds) {
        bump();
        ended = false;
        decodedToEnd = false;
        double target = std::isfinite(seconds) ? std::max(seconds, 0.0) : 0.0;
        if (duration > 0) {
            target = std::min(target, duration);
        }
        try {
            decoder->seek(target);
        } catch (const AudioFileReadError&) {
            // Nothing more can be read from here: playing from it ends at once.
            decodedToEnd = true;
        }
        segmentStart = target;
    }

    double position() const {
        if (ended) {
            return duration > 0 ? duration : segmentStart;
        }
        if (stream == nullptr || failure) {
            return segmentStart;
        }
        pa_usec_t heard = 0;
        if (pa_stream_get_time(stream, &heard) < 0) {
            heard = 0;
        }
        const double at = segmentStart + static_cast<double>(heard) / 1e6;
        return duration > 0 ? std::min(at, duration) : at;
    }

    std::string lostText() const {
        const std::string error = connection.error();
        return error.empty() ? std::string(PulseConnection::kServerLost) : error;
    }
    std::string refusedText() const {
        return streamRefused(pa_strerror(pa_context_errno(connection.context())));
    }
};

std::unique_ptr<PulseAudioFilePlayer> PulseAudioFilePlayer::open(const std::filesystem::path& file,
                                                                 Executor& callbacks) {
    auto impl = std::make_unique<Impl>(callbacks);
    if (!impl->connection.connect()) {
        throw AudioPlaybackError(Reason::soundServerUnavailable, impl->connection.error());
    }
    try {
        impl->decoder.emplace(file, AudioFileDecoder::Samples::float32);
    } catch (const AudioFileReadError& e) {
        throw AudioPlaybackError(Reason::unreadableFile, e.what());
    }
    impl->duration = impl->decoder->statedSeconds();
    if (!(impl->duration > 0) || !std::isfinite(impl->duration)) {
        impl->duration = AudioFileDurationReader::read(file).toSeconds();
    }
    return std::unique_ptr<PulseAudioFilePlayer>(new PulseAudioFilePlayer(std::move(impl)));
}

PulseAudioFilePlayer::PulseAudioFilePlayer(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)) {}

PulseAudioFilePlayer::~PulseAudioFilePlayer() = default;

double PulseAudioFilePlayer::duration() const {
    return impl_->duration;
}

double PulseAudioFilePlayer::currentTime() {
    PulseConnection::Lock locked(impl_->connection);
    return impl_->position();
}

void PulseAudioFilePlayer::setCurrentTime(double seconds) {
    PulseConnection::Lock locked(impl_->connection);
    const bool playing = impl_->stream != nullptr && !impl_->failure;
    impl_->releaseStream();
    impl_->moveTo(seconds);
    if (!playing) {
        return;
    }
    try {
        impl_->startStream();
    } catch (const AudioPlaybackError& e) {
        // Playing cannot go on from the new place: that is the end of playback, with its cause.
        impl_->failure = e.what();
        impl_->postFinish(impl_->failure);
    }
}

void PulseAudioFilePlayer::play() {
    PulseConnection::Lock locked(impl_->connection);
    if (impl_->stream != nullptr && !impl_->failure && !impl_->ended) {
        return;
    }
    const double from = impl_->ended ? 0.0 : impl_->position();
    impl_->releaseStream();
    impl_->moveTo(from);
    impl_->startStream();
}

void PulseAudioFilePlayer::pause() {
    PulseConnection::Lock locked(impl_->connection);
    if (impl_->stream == nullptr) {
        return;
    }
    // Held where it was heard last; what the sink still held of the stream goes with it.
    const double heard = impl_->position();
    const bool ended = impl_->ended;
    impl_->releaseStream();
    if (!ended) {
        impl_->moveTo(heard);
    }
}

void PulseAudioFilePlayer::stop() {
    PulseConnection::Lock locked(impl_->connection);
    impl_->releaseStream();
    impl_->moveTo(0);
}

void PulseAudioFilePlayer::setFinishHandler(FinishHandler handler) {
    impl_->callbacks->handler = std::move(handler);
}

} // namespace orlune
