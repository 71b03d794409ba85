#pragma once

#include "OrluneSpeech/Moonshine/MoonshineLine.hpp"
#include "OrluneSpeech/Moonshine/MoonshineStreamEvent.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace orlune {

class MoonshineLibrary;

// One live stream of a loaded Moonshine transcriber. The library only transcribes what a stream
// holds when asked; this object asks after every `updateInterval` seconds of added audio and on
// stop, compares the lines with the last pass and tells its listeners, synchronously within
// addAudio and stop, what changed. Freed with the object. Not thread-safe: its owner (the model
// manager) makes one call at a time.
class MoonshineStream {
public:
    using Listener = std::function<void(const MoonshineStreamEvent&)>;
    static constexpr int kSampleRate = 16000;

    // Creates the stream (moonshine_create_stream); throws MoonshineError.
    MoonshineStream(std::shared_ptr<MoonshineLibrary> library, std::int32_t transcriber,
                    std::uint32_t flags, float updateInterval);
    ~MoonshineStream();
    MoonshineStream(const MoonshineStream&) = delete;
    MoonshineStream& operator=(const MoonshineStream&) = delete;

    void addListener(Listener listener);
    void removeAllListeners();

    // Throws MoonshineError.
    void start();
    // Adds 16 kHz mono samples; transcribes when a whole interval has gathered since the last
    // pass. A failed add throws MoonshineError; a failed pass is an error event.
    void addAudio(std::span<const float> samples);
    // Ends the audio and runs the library's final pass, whose lines are reported. A failed stop
    // throws MoonshineError; a failed final pass is an error event.
    void stop();

private:
    void transcribe();
    void emit(const MoonshineStreamEvent& event) const;

    std::shared_ptr<MoonshineLibrary> library_;
    std::int32_t transcriber_;
    std::int32_t stream_ = -1;
    std::uint64_t samplesPerPass_;
    std::uint64_t sinceLastPass_ = 0;
    std::vector<Listener> listeners_;
    std::map<std::uint64_t, MoonshineLine> known_;
};

} // namespace orlune
