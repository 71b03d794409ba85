/*
 * Records microphone audio through libpulse and hands it to an installed tap in blocks of a fixed
 * frame count. Public calls run on the caller's thread: they make the threaded main loop, lock it,
 * connect the context, issue a request and wait until a callback on the loop's thread signals
 * them. During a take the read callback goes through readAvailable and deliver, which fill one
 * pending buffer, and flushPending passes it to the tap. State and suspend callbacks become
 * interruption events for the observers. The loop's lock guards nearly all shared state; the
 * observer table has its own mutex. A tap must be installed before start().
 */
#include "OrluneSpeech/Audio/PulseAudioEngine.hpp"

#include "OrluneSpeech/Audio/AudioEngineError.hpp"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orlune {

namespace {

// Bounds the handshake in ensureConnected, where a timer event turns it into timedOut.
constexpr pa_usec_t kConnectTimeout = 5 * PA_USEC_PER_SEC;

// What the user reads when the sound server or the microphone fails, each said once.
constexpr const char* kServerUnreachable = "The sound server could not be contacted.";
// Recorded when a later call finds that a connection which once worked is no longer ready.
constexpr const char* kServerLost = "The connection to the sound server was lost.";
constexpr const char* kServerSilent = "The sound server did not answer.";
// start() throws this for a bad format and also when no tap is installed or its buffer size is 0.
constexpr const char* kNoUsableFormat = "The microphone has no usable format.";

// Reads the context's last error, so it must run before another libpulse call on that context can
// change it. The context must not be null.
std::string serverNotRunning(pa_context* context) {
    return std::string("The sound server isn’t running (") +
           pa_strerror(pa_context_errno(context)) + ").";
}

std::string microphoneNotOpened(const std::string& reason) {
    return "The microphone could not be opened (" + reason + ").";
}

std::string inputNotConnected(const std::string& sourceName) {
    return "The input “" + sourceName + "” is not connected.";
}

// Meant for monitor sources, which capture what a sink plays instead of a microphone.
std::string inputIsOutputOnly(const std::string& sourceName) {
    return "The input “" + sourceName + "” is an output-only device and cannot record.";
}

} // namespace

// Holds everything the callbacks touch. Its address is given to libpulse as userdata, so it must
// stay in place until the destructor has detached the callbacks and stopped the loop.
struct PulseAudioEngine::Impl {
    pa_threaded_mainloop* mainloop = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    // Streams stopped from their own callbacks, unreferenced on the owner's thread.
    std::vector<pa_stream*> retired;
    // Why the server cannot be used, in words for the user. sources() and inputFormat() fail
    // quietly and leave the reason here; setInputDevice() and start() throw it.
    std::string connectionError;
    bool connectAttempted = false;
    bool timedOut = false;

    // Empty means the server's default source, looked up afresh by inputFormat() and left to the
    // server by start().
    std::optional<std::string> routedSource;

    // Tap state: touched only with the main loop locked.
    std::uint32_t tapFrames = 0;
    AudioFormat tapFormat;
    TapBlock tapBlock;
    // The block being filled, kept between read callbacks because server fragments need not match
    // the tap's size. Empty when no tap is installed.
    std::optional<PCMBuffer> pending;
    // Tells callbacks that the end of the stream is wanted, so streamStateChanged reports no
    // interruption for it.
    bool stopping = false;
    // True between a began event and its ended event, so that the two stay paired.
    bool interrupted = false;

    std::mutex observersLock;
    std::map<std::uint64_t, Handler> observers;
    std::uint64_t nextToken = 0;

    // Teardown order matters: the stream goes before its context, and the loop is unlocked before
    // it is stopped, because stopping joins a thread that needs the lock to finish. For the same
    // reason the destructor must not run on the loop's own thread. A take still running ends
    // without its partial buffer reaching the tap.
    ~Impl() {
        if (mainloop == nullptr) {
            return;
        }
        pa_threaded_mainloop_lock(mainloop);
        releaseStream();
        releaseRetired();
        if (context != nullptr) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
            context = nullptr;
        }
        pa_threaded_mainloop_unlock(mainloop);
        pa_threaded_mainloop_stop(mainloop);
        pa_threaded_mainloop_free(mainloop);
    }

    // Locks the main loop unless the caller is its own thread (a tap or event handler).
    class Locked {
    public:
        // The loop already holds its lock while it runs callbacks, and libpulse forbids locking
        // from that thread. A null loop_ records that there is nothing to unlock later. The loop
        // pointer itself must not be null, so open() has to succeed first.
        explicit Locked(pa_threaded_mainloop* loop)
            : loop_(pa_threaded_mainloop_in_thread(loop) != 0 ? nullptr : loop) {
            if (loop_ != nullptr) {
                pa_threaded_mainloop_lock(loop_);
            }
        }
        ~Locked() {
            if (loop_ != nullptr) {
                pa_threaded_mainloop_unlock(loop_);
            }
        }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        pa_threaded_mainloop* loop_;
    };

    // Wakes threads blocked in pa_threaded_mainloop_wait. The 0 means the callback does not wait
    // for them to take notice; they go on once the loop releases the lock.
    void signal() { pa_threaded_mainloop_signal(mainloop, 0); }

    // Makes and starts the main loop on first use; false when libpulse cannot. Not locked.
    bool open() {
        if (mainloop != nullptr) {
            return true;
        }
        mainloop = pa_threaded_mainloop_new();
        if (mainloop == nullptr) {
            connectionError = kServerUnreachable;
            return false;
        }
        if (pa_threaded_mainloop_start(mainloop) < 0) {
            // Freed and reset to null so that the other methods, which test this pointer, never
            // see a loop without a running thread.
            pa_threaded_mainloop_free(mainloop);
            mainloop = nullptr;
            connectionError = kServerUnreachable;
            return false;
        }
        return true;
    }

    // Connects once; true when the context is ready. Called with the main loop locked.
    bool ensureConnected() {
        if (context != nullptr && pa_context_get_state(context) == PA_CONTEXT_READY) {
            return true;
        }
        // An engine makes one connection attempt in its life. If no error is on record by now, the
        // connection had worked and dropped since; a recorded error is kept as the first cause.
        // Trying again takes a new engine.
        if (connectAttempted) {
            if (connectionError.empty()) {
                connectionError = kServerLost;
            }
            return false;
        }
        connectAttempted = true;
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(mainloop);
        context = pa_context_new(api, "Orlune Vesk");
        if (context == nullptr) {
            connectionError = kServerUnreachable;
            return false;
        }
        // Set before connecting, so that each state change wakes the wait loop below.
        pa_context_set_state_callback(
            context, [](pa_context*, void* self) { static_cast<Impl*>(self)->signal(); }, this);
        // NOAUTOSPAWN keeps libpulse from launching a server of its own when none is running; that
        // case is reported as a failure instead. The null server name selects the default server.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            connectionError = serverNotRunning(context);
            return false;
        }
        // Created without a time, so it is idle until time_restart arms it with now plus
        // kConnectTimeout. It runs on the loop's thread and wakes the wait below even if the
        // server never sends anything.
        pa_time_event* timer = api->time_new(
            api, nullptr,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
                auto* impl = static_cast<Impl*>(self);
                impl->timedOut = true;
                impl->signal();
            },
            this);
        timeval deadline;
        pa_gettimeofday(&deadline);
        pa_timeval_add(&deadline, kConnectTimeout);
        api->time_restart(timer, &deadline);
        // The state is checked before each wait, since a wake-up says only that something
        // happened. Waiting releases the lock, which lets the loop's thread make progress, and
        // takes it again before returning.
        while (true) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (state == PA_CONTEXT_READY) {
                break;
            }
            if (!PA_CONTEXT_IS_GOOD(state)) {
                connectionError = serverNotRunning(context);
                break;
            }
            if (timedOut) {
                connectionError = kServerSilent;
                break;
            }
            pa_threaded_mainloop_wait(mainloop);
        }
        // Freed on each way out of the loop, so the timer cannot fire during later calls.
        api->time_free(timer);
        return connectionError.empty();
    }

    // Waits for an operation to finish (or the connection to drop). Main loop locked.
    void await(pa_operation* operation) {
        if (operation == nullptr) {
            return;
        }
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            pa_threaded_mainloop_wait(mainloop);
        }
        pa_operation_unref(operation);
    }

    // Empty when the server knows no source of that name. The callback runs once with the entry
    // and again with a nonzero eol, negative on an error, and info is valid only during the call.
    // The query can live on the stack because await returns only when the operation is no longer
    // running.
    std::optional<AudioSourceInfo> sourceNamed(const std::string& name) {
        struct Query {
            Impl* impl;
            std::optional<AudioSourceInfo> found;
        } query{this, std::nullopt};
        await(pa_context_get_source_info_by_name(
            context, name.c_str(),
            [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                auto* q = static_cast<Query*>(userdata);
                if (eol == 0 && info != nullptr) {
                    q->found = AudioSourceInfo{info->name, info->index,
                                               info->description ? info->description : "",
                                               info->monitor_of_sink != PA_INVALID_INDEX};
                }
                q->impl->signal();
            },
            &query));
        return query.found;
    }

    // The source's native rate, channel count and sample type, fetched in the same way as
    // sourceNamed. Empty when the lookup fails.
    std::optional<pa_sample_spec> sampleSpecOf(const std::string& name) {
        struct Query {
            Impl* impl;
            std::optional<pa_sample_spec> spec;
        } query{this, std::nullopt};
        await(pa_context_get_source_info_by_name(
            context, name.c_str(),
            [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
                auto* q = static_cast<Query*>(userdata);
                if (eol == 0 && info != nullptr) {
                    q->spec = info->sample_spec;
                }
                q->impl->signal();
            },
            &query));
        return query.spec;
    }

    // Empty when the request fails or the server has no default source set.
    std::optional<std::string> serverDefaultSource() {
        struct Query {
            Impl* impl;
            std::optional<std::string> name;
        } query{this, std::nullopt};
        await(pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* userdata) {
                auto* q = static_cast<Query*>(userdata);
                if (info != nullptr && info->default_source_name != nullptr) {
                    q->name = info->default_source_name;
                }
                q->impl->signal();
            },
            &query));
        return query.name;
    }

    // Handlers run in the order they were added, as tokens rise and the map is sorted by them. The
    // lock is held throughout, so after removeObserver returns its handler is not running and will
    // not be called; in turn, a handler must not add or remove observers itself.
    void notify(InterruptionEvent event) {
        std::lock_guard guard(observersLock);
        for (const auto& [token, handler] : observers) {
            handler(event);
        }
    }

    // Copies the server's samples out (its memory is only lent until pa_stream_drop) into the
    // pending buffer, handing each full buffer to the tap.
    void deliver(const void* data, std::size_t bytes) {
        if (!pending || !tapBlock) {
            return;
        }
        // Server samples are interleaved and the tap's buffer has one run per channel. For stereo
        // floats frameBytes is 8, so the right sample of frame 3 sits at byte 3 * 8 + 4 = 28.
        const std::uint32_t channels = tapFormat.channelCount;
        const std::size_t frameBytes = sizeof(float) * channels;
        const auto* bytesIn = static_cast<const std::uint8_t*>(data);
        std::size_t frames = bytes / frameBytes;
        std::size_t offset = 0;
        while (frames > 0) {
            const std::uint32_t at = pending->frameLength();
            const auto room = static_cast<std::size_t>(pending->frameCapacity() - at);
            // Takes no more than fits. With a 1024-frame buffer already holding 1000, 100 arriving
            // frames go in as 24, which fills the buffer and sends it to the tap, and then 76 at
            // the start of the emptied buffer.
            const std::size_t take = std::min(room, frames);
            for (std::uint32_t c = 0; c < channels; ++c) {
                auto channel = pending->floatChannel(c);
                for (std::size_t f = 0; f < take; ++f) {
                    // Copied bytewise, so the lent memory needs no particular alignment for float.
                    std::memcpy(&channel[at + f],
                                bytesIn + (offset + f) * frameBytes + c * sizeof(float),
                                sizeof(float));
                }
            }
            pending->setFrameLength(at + static_cast<std::uint32_t>(take));
            offset += take;
            frames -= take;
            if (pending->frameLength() == pending->frameCapacity()) {
                flushPending();
                if (stopping) {
                    return; // the tap stopped the engine
                }
            }
        }
    }

    // Reached from deliver with a full buffer and from stop() with a partial one, in which case
    // the tap runs on the thread that called stop(). An empty buffer is never handed over. Setting
    // the length to 0 afterwards lets the same buffer be filled again.
    void flushPending() {
        if (pending && tapBlock && pending->frameLength() > 0) {
            tapBlock(*pending);
        }
        if (pending) {
            pending->setFrameLength(0);
        }
    }

    void readAvailable(pa_stream* s) {
        // On an error the readable size is the largest size_t value, which passes this test; the
        // peek below then fails and ends the loop.
        while (pa_stream_readable_size(s) > 0) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            // Zero bytes means that nothing is queued, and pa_stream_drop must not be called then.
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) {
                return;
            }
            // Null data with a nonzero size is a hole in the recording. It adds no frames to the
            // tap's buffer but must still be dropped to move the read position past it.
            if (data != nullptr) {
                deliver(data, bytes);
            }
            if (stream != s) {
                return; // the tap stopped the engine; the stream is gone
            }
            pa_stream_drop(s);
        }
    }

    void releaseStream() {
        if (stream == nullptr) {
            return;
        }
        // Callbacks come off first, so the disconnect is not taken for a lost source and no
        // callback reaches this object through a stream it has given up.
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_suspended_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        if (pa_threaded_mainloop_in_thread(mainloop) != 0) {
            // Called from one of the stream's own callbacks: libpulse may still use it on the
            // way out, so the last reference goes later.
            retired.push_back(stream);
        } else {
            pa_stream_unref(stream);
        }
        stream = nullptr;
    }

    // Must run outside the streams' callbacks, when libpulse no longer needs them: start() and the
    // destructor call it.
    void releaseRetired() {
        for (pa_stream* old : retired) {
            pa_stream_unref(old);
        }
        retired.clear();
    }

    // An end that was not asked for is reported as ended(false). If the source was already
    // suspended, began has been sent, so only the end follows; otherwise both are sent, and
    // observers still get a pair. The signal is needed in each case, because start() waits on it
    // for the stream to become ready.
    void streamStateChanged(pa_stream* s) {
        const pa_stream_state_t state = pa_stream_get_state(s);
        if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && !stopping &&
            stream == s) {
            // The source went away under a running take.
            if (!interrupted) {
                notify(InterruptionEvent::began());
            }
            interrupted = false;
            notify(InterruptionEvent::ended(false));
        }
        signal();
    }

    // Repeated reports of the same state change nothing: suspended, suspended, resumed gives one
    // began and one ended(true). An error from pa_stream_is_suspended is negative and counts as
    // not suspended.
    void streamSuspendedChanged(pa_stream* s) {
        const bool suspended = pa_stream_is_suspended(s) == 1;
        if (suspended && !interrupted) {
            interrupted = true;
            notify(InterruptionEvent::began());
        } else if (!suspended && interrupted) {
            interrupted = false;
            notify(InterruptionEvent::ended(true));
        }
    }
};

PulseAudioEngine::PulseAudioEngine()
    : impl_(std::make_unique<Impl>()) {}

PulseAudioEngine::~PulseAudioEngine() = default;

// Uses an engine of its own, so each call makes a fresh connection attempt and leaves other
// engines alone. sources() does not throw, so connectionError is checked first to tell an
// unreachable server from one that lists no microphone.
std::optional<std::string> PulseAudioEngine::unavailableReason() {
    PulseAudioEngine engine;
    const std::vector<AudioSourceInfo> all = engine.sources();
    if (!engine.impl_->connectionError.empty()) {
        return engine.impl_->connectionError;
    }
    const bool hasMicrophone =
        std::any_of(all.begin(), all.end(), [](const AudioSourceInfo& s) { return !s.isMonitor; });
    if (!hasMicrophone) {
        return kNoMicrophone;
    }
    return std::nullopt;
}

// Lists monitors as well as microphones; callers tell them apart by isMonitor. Without a server
// the list is empty and connectionError holds the reason.
std::vector<AudioSourceInfo> PulseAudioEngine::sources() {
    std::vector<AudioSourceInfo> result;
    if (!impl_->open()) {
        return result;
    }
    // Comes after open(), which creates the loop that Locked asks about and locks.
    Impl::Locked locked(impl_->mainloop);
    if (!impl_->ensureConnected()) {
        return result;
    }
    struct Query {
        Impl* impl;
        std::vector<AudioSourceInfo>* list;
    } query{impl_.get(), &result};
    impl_->await(pa_context_get_source_info_list(
        impl_->context,
        [](pa_context*, const pa_source_info* info, int eol, void* userdata) {
            auto* q = static_cast<Query*>(userdata);
            if (eol == 0 && info != nullptr) {
                q->list->push_back(AudioSourceInfo{info->name, info->index,
                                                   info->description ? info->description : "",
                                                   info->monitor_of_sink != PA_INVALID_INDEX});
            } else {
                q->impl->signal();
            }
        },
        &query));
    return result;
}

std::optional<std::string> PulseAudioEngine::defaultSourceName() {
    if (!impl_->open()) {
        return std::nullopt;
    }
    Impl::Locked locked(impl_->mainloop);
    if (!impl_->ensureConnected()) {
        return std::nullopt;
    }
    return impl_->serverDefaultSource();
}

// The name is stored only after the source is found and proves not to be a monitor, so a throw
// leaves the earlier choice in force. A running take is not rerouted; the next stream that start()
// opens uses the new source.
void PulseAudioEngine::setInputDevice(const std::string& sourceName) {
    if (!impl_->open()) {
        throw AudioEngineError(impl_->connectionError);
    }
    Impl::Locked locked(impl_->mainloop);
    if (!impl_->ensureConnected()) {
        throw AudioEngineError(impl_->connectionError);
    }
    const std::optional<AudioSourceInfo> source = impl_->sourceNamed(sourceName);
    if (!source) {
        throw AudioEngineError(inputNotConnected(sourceName));
    }
    if (source->isMonitor) {
        throw AudioEngineError(inputIsOutputOnly(sourceName));
    }
    impl_->routedSource = sourceName;
}

// Returns a default-made format when the server, the source or its spec is not usable. Otherwise
// rate and channels are the source's own, while the sample type is float32 whatever the source
// uses, since the server converts: a 16-bit stereo source at 44100 Hz gives float32 at 44100 with
// 2 channels.
AudioFormat PulseAudioEngine::inputFormat() {
    if (!impl_->open()) {
        return {};
    }
    Impl::Locked locked(impl_->mainloop);
    if (!impl_->ensureConnected()) {
        return {};
    }
    const std::optional<std::string> name =
        impl_->routedSource ? impl_->routedSource : impl_->serverDefaultSource();
    if (!name) {
        return {};
    }
    const std::optional<pa_sample_spec> spec = impl_->sampleSpecOf(*name);
    if (!spec || pa_sample_spec_valid(&*spec) == 0) {
        return {};
    }
    return AudioFormat::float32(spec->rate, spec->channels);
}

// bufferFrames counts frames, not samples or bytes. Before the loop exists no other thread can see
// this state, so it is set without a lock; later the lock keeps it from changing under a read
// callback.
void PulseAudioEngine::installTap(std::uint32_t bufferFrames, const AudioFormat& format,
                                  TapBlock block) {
    auto apply = [&] {
        impl_->tapFrames = bufferFrames;
        impl_->tapFormat = format;
        impl_->tapBlock = std::move(block);
        impl_->pending = PCMBuffer::make(format, bufferFrames);
    };
    if (impl_->mainloop == nullptr) {
        apply();
        return;
    }
    Impl::Locked locked(impl_->mainloop);
    apply();
}

// Frames waiting in a partial buffer are discarded, so stop() has to come first if they are
// wanted. Because callbacks run with the loop locked, a call from another thread returns only when
// the tap is not running.
void PulseAudioEngine::removeTap() {
    if (impl_->mainloop == nullptr) {
        impl_->tapBlock = nullptr;
        impl_->pending.reset();
        return;
    }
    Impl::Locked locked(impl_->mainloop);
    impl_->tapBlock = nullptr;
    impl_->pending.reset();
}

void PulseAudioEngine::start() {
    if (!impl_->open()) {
        throw AudioEngineError(impl_->connectionError);
    }
    Impl::Locked locked(impl_->mainloop);
    if (!impl_->ensureConnected()) {
        throw AudioEngineError(impl_->connectionError);
    }
    impl_->releaseRetired();
    // Tests only that a stream exists, so a take whose source went away needs stop() before it can
    // start again.
    if (impl_->stream != nullptr) {
        return;
    }
    const AudioFormat format = impl_->tapFormat;
    if (!impl_->tapBlock || !format.isUsable() || impl_->tapFrames == 0 ||
        format.sampleFormat != SampleFormat::float32) {
        throw AudioEngineError(kNoUsableFormat);
    }
    // The stream asks for the tap's format, not the source's; the server resamples and remixes
    // where they differ.
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = static_cast<std::uint32_t>(format.sampleRate);
    spec.channels = static_cast<std::uint8_t>(format.channelCount);
    if (pa_sample_spec_valid(&spec) == 0) {
        throw AudioEngineError(kNoUsableFormat);
    }
    pa_stream* stream = pa_stream_new(impl_->context, "Orlune microphone", &spec, nullptr);
    if (stream == nullptr) {
        throw AudioEngineError(microphoneNotOpened(pa_strerror(pa_context_errno(impl_->context))));
    }
    // Set before connecting, because the callbacks compare their stream with this one. Clearing
    // both flags keeps the last take's end from affecting this one.
    impl_->stream = stream;
    impl_->stopping = false;
    impl_->interrupted = false;
    pa_stream_set_state_callback(
        stream, [](pa_stream* s, void* self) { static_cast<Impl*>(self)->streamStateChanged(s); },
        impl_.get());
    pa_stream_set_read_callback(
        stream,
        [](pa_stream* s, std::size_t, void* self) { static_cast<Impl*>(self)->readAvailable(s); },
        impl_.get());
    pa_stream_set_suspended_callback(
        stream,
        [](pa_stream* s, void* self) { static_cast<Impl*>(self)->streamSuspendedChanged(s); },
        impl_.get());

    pa_buffer_attr attributes;
    // Filling with 0xff sets each 32-bit field to its largest value, which libpulse reads as "let
    // the server choose".
    std::memset(&attributes, 0xff, sizeof attributes);
    // Asks for fragments of one tap buffer, in bytes: 1024 stereo float frames are 1024 * 8 =
    // 8192. This sets the latency, not a guarantee of size, and deliver copes with other sizes.
    attributes.fragsize = impl_->tapFrames * static_cast<std::uint32_t>(pa_frame_size(&spec));
    // A null device lets the server pick its default source. DONT_MOVE then ties the stream to
    // that source, so its removal ends the stream and reaches streamStateChanged instead of
    // recording moving silently to another input.
    const char* device = impl_->routedSource ? impl_->routedSource->c_str() : nullptr;
    const auto flags =
        static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream, device, &attributes, flags) < 0) {
        // Read before the release, whose own libpulse calls could replace the context's error.
        const std::string reason = pa_strerror(pa_context_errno(impl_->context));
        impl_->stopping = true;
        impl_->releaseStream();
        throw AudioEngineError(microphoneNotOpened(reason));
    }
    while (true) {
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
            break;
        }
        if (!PA_STREAM_IS_GOOD(state)) {
            const std::string reason = pa_strerror(pa_context_errno(impl_->context));
            impl_->stopping = true;
            impl_->releaseStream();
            throw AudioEngineError(microphoneNotOpened(reason));
        }
        // Releases the lock while waiting, so the loop's thread can finish the connection;
        // streamStateChanged signals each step.
        pa_threaded_mainloop_wait(impl_->mainloop);
    }
}

void PulseAudioEngine::stop() {
    if (impl_->mainloop == nullptr) {
        return;
    }
    Impl::Locked locked(impl_->mainloop);
    if (impl_->stream == nullptr) {
        return;
    }
    impl_->stopping = true;
    // Hand over what the server has already captured, then the partial last buffer; not when
    // the tap itself stops the engine, which wants no further buffers.
    if (pa_threaded_mainloop_in_thread(impl_->mainloop) == 0) {
        impl_->readAvailable(impl_->stream);
        impl_->flushPending();
    }
    // When the tap itself called stop(), this parks the stream in retired and clears the pointer.
    // readAvailable, still running further up the call stack, sees the change and leaves without
    // touching the stream again.
    impl_->releaseStream();
}

// Needs neither the loop nor a connection, so observers can be added before first use. Tokens
// start at 1, so 0 is never handed out.
std::uint64_t PulseAudioEngine::addObserver(Handler handler) {
    std::lock_guard guard(impl_->observersLock);
    const std::uint64_t token = ++impl_->nextToken;
    impl_->observers.emplace(token, std::move(handler));
    return token;
}

// An unknown or already removed token has no effect. Waits for a notify in progress on another
// thread to finish.
void PulseAudioEngine::removeObserver(std::uint64_t token) {
    std::lock_guard guard(impl_->observersLock);
    impl_->observers.erase(token);
}

} // namespace orlune
