#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace orlune {

// One utterance for a model the speech runtime reads only whole, decoded in segments: such
// models are trained on utterances of seconds, and each decoding costs more the longer its
// audio, so the audio is cut into segments of at most 20 s, each at the quietest tenth of a
// second of its last 6 s (between words, where speech allows), and every segment is decoded
// once, when it is full or the utterance ends. While audio arrives, the open segment may be
// decoded now and then for a partial text: after a second of new audio at the least, and after
// three times as much audio as the last partial decoding took of time, so that partial text
// never takes much of the processor. Not thread-safe: its owner makes one call at a time.
class SherpaOnnxUtterance {
public:
    // Decodes 16 kHz mono samples to their (trimmed) text; its errors pass through.
    using Decode = std::function<std::string(std::span<const float>)>;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::size_t kSampleRate = 16000;
    static constexpr std::size_t kMaximumSegment = 20 * kSampleRate;
    static constexpr std::size_t kCutSearch = 6 * kSampleRate;
    static constexpr std::size_t kQuietWindow = kSampleRate / 10;
    static constexpr std::size_t kPartialStep = kSampleRate;

    // One segment's text, finished (decoded whole) or the open one's last partial text.
    struct Segment {
        std::string text;
        bool complete = false;
        bool operator==(const Segment&) const = default;
    };

    explicit SherpaOnnxUtterance(Decode decode, Clock clock = &std::chrono::steady_clock::now);

    // Adds samples; every segment that fills up is cut and decoded.
    void append(std::span<const float> samples);
    // Decodes the open segment when enough new audio came since its last partial decoding (see
    // above). Returns whether it decoded.
    bool decodePartial();
    // Decodes the open segment whole: every segment is then complete.
    void finish();
    // Starts a new utterance.
    void reset();

    // The segments in order, the open one last while it has a partial text.
    std::vector<Segment> segments() const;
    // The segments' texts joined by single spaces, empty ones left out.
    std::string text() const;
    // Audio not decoded whole yet, in samples.
    std::size_t openSamples() const { return open_.size(); }

private:
    void cutFullSegments();
    std::string timedDecode(std::span<const float> samples);

    Decode decode_;
    Clock clock_;
    std::vector<std::string> finished_;
    std::vector<float> open_;
    std::string partial_;
    std::size_t sincePartial_ = 0;
    std::size_t partialStep_ = kPartialStep;
};

} // namespace orlune
