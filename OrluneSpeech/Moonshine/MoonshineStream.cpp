#include "OrluneSpeech/Moonshine/MoonshineStream.hpp"

#include "OrluneSpeech/Moonshine/MoonshineError.hpp"
#include "OrluneSpeech/Moonshine/MoonshineLibrary.hpp"

#include <algorithm>
#include <cmath>

namespace orlune {

MoonshineStream::MoonshineStream(std::shared_ptr<MoonshineLibrary> library,
                                 std::int32_t transcriber, std::uint32_t flags,
                                 float updateInterval)
    : library_(std::move(library))
    , transcriber_(transcriber)
    , samplesPerPass_(static_cast<std::uint64_t>(
          std::max(1.0, std::round(static_cast<double>(updateInterval) * kSampleRate)))) {
    const std::int32_t handle = library_->createStream(transcriber_, flags, updateInterval);
    if (handle < 0) {
        throw MoonshineError::from(*library_, handle);
    }
    stream_ = handle;
}

MoonshineStream::~MoonshineStream() {
    library_->freeStream(transcriber_, stream_);
}

void MoonshineStream::addListener(Listener listener) {
    listeners_.push_back(std::move(listener));
}

void MoonshineStream::removeAllListeners() {
    listeners_.clear();
}

void MoonshineStream::emit(const MoonshineStreamEvent& event) const {
    // A listener may remove the listeners; the ones present when the event began all hear it.
    const std::vector<Listener> listeners = listeners_;
    for (const Listener& listener : listeners) {
        listener(event);
    }
}

void MoonshineStream::start() {
    const std::int32_t code = library_->startStream(transcriber_, stream_);
    if (code < 0) {
        throw MoonshineError::from(*library_, code);
    }
}

void MoonshineStream::addAudio(std::span<const float> samples) {
    const std::int32_t code = library_->addAudioToStream(transcriber_, stream_, samples.data(),
                                                         samples.size(), kSampleRate, 0);
    if (code < 0) {
        throw MoonshineError::from(*library_, code);
    }
    sinceLastPass_ += samples.size();
    if (sinceLastPass_ >= samplesPerPass_) {
        sinceLastPass_ = 0;
        transcribe();
    }
}

void MoonshineStream::stop() {
    const std::int32_t code = library_->stopStream(transcriber_, stream_);
    if (code < 0) {
        throw MoonshineError::from(*library_, code);
    }
    sinceLastPass_ = 0;
    transcribe();
}

void MoonshineStream::transcribe() {
    moonshine_transcript* transcript = nullptr;
    const std::int32_t code = library_->transcribeStream(transcriber_, stream_, 0, &transcript);
    if (code < 0) {
        MoonshineStreamEvent event;
        event.kind = MoonshineStreamEvent::Kind::error;
        event.error = std::make_exception_ptr(MoonshineError::from(*library_, code));
        emit(event);
        return;
    }
    if (transcript == nullptr) {
        return;
    }
    // Copied out first: a listener may call into the library, which reuses this memory.
    std::vector<MoonshineLine> lines;
    lines.reserve(transcript->line_count);
    for (std::uint64_t i = 0; i < transcript->line_count; ++i) {
        const moonshine_line& raw = transcript->lines[i];
        lines.push_back(
            {raw.id, raw.text != nullptr ? raw.text : "", raw.is_complete != 0, raw.speaker});
    }
    using Kind = MoonshineStreamEvent::Kind;
    for (const MoonshineLine& line : lines) {
        const auto known = known_.find(line.id);
        std::vector<Kind> kinds;
        if (known == known_.end()) {
            kinds.push_back(Kind::lineStarted);
        } else {
            kinds.push_back(Kind::lineUpdated);
            if (known->second.text != line.text) {
                kinds.push_back(Kind::lineTextChanged);
            }
            if (known->second.speaker != line.speaker) {
                kinds.push_back(Kind::lineSpeakersChanged);
            }
        }
        if (line.isComplete && (known == known_.end() || !known->second.isComplete)) {
            kinds.push_back(Kind::lineCompleted);
        }
        known_[line.id] = line;
        for (const Kind kind : kinds) {
            MoonshineStreamEvent event;
            event.kind = kind;
            event.line = line;
            emit(event);
        }
    }
}

} // namespace orlune
