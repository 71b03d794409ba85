// How an utterance for a model read only whole is cut and decoded: segments of at most 20 s cut
// at a quiet stretch, each decoded once, and partial decodings spaced by the audio that came
// and by what the last one cost, on a clock the test moves.

#include "OrluneSpeech/SherpaOnnx/SherpaOnnxUtterance.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace orlune {
namespace {

using namespace std::chrono_literals;
using Utterance = SherpaOnnxUtterance;
constexpr std::size_t kRate = Utterance::kSampleRate;

// A decoder that names what it was given: its length in samples and its first sample's value,
// so that each segment's text tells where it was cut.
struct Recorder {
    std::vector<std::size_t> lengths;
    std::chrono::steady_clock::time_point now{};
    std::chrono::milliseconds cost{0};

    Utterance utterance() {
        return Utterance(
            [this](std::span<const float> samples) {
                lengths.push_back(samples.size());
                now += cost;
                return std::to_string(samples.size());
            },
            [this] { return now; });
    }
};

// Loud audio of `seconds`, with silence from `quietFrom` for `quietFor` seconds.
std::vector<float> speech(double seconds, double quietFrom = -1, double quietFor = 0) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * kRate), 0.5F);
    if (quietFrom >= 0) {
        const auto from = static_cast<std::size_t>(quietFrom * kRate);
        const auto to = std::min(samples.size(), from + static_cast<std::size_t>(quietFor * kRate));
        std::fill(samples.begin() + static_cast<std::ptrdiff_t>(from),
                  samples.begin() + static_cast<std::ptrdiff_t>(to), 0.0F);
    }
    return samples;
}

TEST(SherpaOnnxUtterance, AShortUtteranceIsDecodedOnceWhenItEnds) {
    Recorder decoder;
    Utterance utterance = decoder.utterance();
    utterance.append(speech(3));
    EXPECT_TRUE(decoder.lengths.empty());
    utterance.finish();
    EXPECT_EQ(decoder.lengths, std::vector<std::size_t>{3 * kRate});
    EXPECT_EQ(utterance.text(), std::to_string(3 * kRate));
    EXPECT_EQ(utterance.segments(), (std::vector<Utterance::Segment>{{"48000", true}}));
    // Nothing left to decode: a second finish decodes nothing.
    utterance.finish();
    EXPECT_EQ(decoder.lengths.size(), 1U);
}

TEST(SherpaOnnxUtterance, LongAudioIsCutAtTheQuietStretchOfEachFullSegment) {
    struct Case {
        const char* name;
        std::vector<float> audio;
        std::vector<std::size_t> lengths;
    };
    const Case cases[] = {
        // The pause at 17 s is in the last 6 s of the first 20: the cut is in the middle of its
        // first silent window.
        {"a pause in the last seconds",
         speech(30, 17.0, 0.2),
         {17 * kRate + kRate / 20, 13 * kRate - kRate / 20}},
        // A pause before 14 s is too early; no quiet stretch at all: cut where it is least loud,
        // which for even loudness is the first window of the last 6 s.
        {"no pause", speech(30), {14 * kRate + kRate / 20, 16 * kRate - kRate / 20}},
        // Two full segments and a rest, each cut at its own pause.
        {"three segments",
         speech(45, 19.0, 0.1),
         {19 * kRate + kRate / 20, 14 * kRate + kRate / 20, 12 * kRate - kRate / 10}},
    };
    for (const Case& c : cases) {
        Recorder decoder;
        Utterance utterance = decoder.utterance();
        // In buffers of 0.1 s, as a take arrives.
        for (std::size_t at = 0; at < c.audio.size(); at += kRate / 10) {
            utterance.append(std::span<const float>(c.audio).subspan(
                at, std::min<std::size_t>(kRate / 10, c.audio.size() - at)));
        }
        utterance.finish();
        EXPECT_EQ(decoder.lengths, c.lengths) << c.name;
        for (const std::size_t length : decoder.lengths) {
            EXPECT_LE(length, Utterance::kMaximumSegment) << c.name;
        }
        std::size_t total = 0;
        for (const std::size_t length : decoder.lengths) {
            total += length;
        }
        EXPECT_EQ(total, c.audio.size()) << c.name << ": every sample decoded once";
    }
}

TEST(SherpaOnnxUtterance, PartialTextWaitsForASecondOfAudioAndForThriceWhatItCost) {
    Recorder decoder;
    Utterance utterance = decoder.utterance();
    utterance.append(speech(0.5));
    EXPECT_FALSE(utterance.decodePartial());
    utterance.append(speech(0.5));
    EXPECT_TRUE(utterance.decodePartial());
    EXPECT_EQ(utterance.segments(), (std::vector<Utterance::Segment>{{"16000", false}}));
    EXPECT_EQ(utterance.text(), "16000");
    // Right after one, none until another second came.
    EXPECT_FALSE(utterance.decodePartial());
    // A decoding that takes 0.5 s makes the next wait for 1.5 s of audio.
    decoder.cost = 500ms;
    utterance.append(speech(1));
    EXPECT_TRUE(utterance.decodePartial());
    utterance.append(speech(1));
    EXPECT_FALSE(utterance.decodePartial());
    utterance.append(speech(0.5));
    EXPECT_TRUE(utterance.decodePartial());
    EXPECT_EQ(decoder.lengths,
              (std::vector<std::size_t>{kRate, 2 * kRate, static_cast<std::size_t>(3.5 * kRate)}));
    // The end decodes the whole open segment; the partial text gives way to it.
    utterance.finish();
    EXPECT_EQ(utterance.segments(), (std::vector<Utterance::Segment>{{"56000", true}}));
}

TEST(SherpaOnnxUtterance, AResetStartsANewUtteranceAndEmptyTextsAreLeftOutOfTheText) {
    std::vector<std::string> texts{"", "second"};
    std::size_t call = 0;
    Utterance utterance([&](std::span<const float>) { return texts.at(call++ % 2); });
    utterance.append(speech(30, 17.0, 0.2));
    utterance.finish();
    EXPECT_EQ(utterance.segments(),
              (std::vector<Utterance::Segment>{{"", true}, {"second", true}}));
    EXPECT_EQ(utterance.text(), "second");
    utterance.reset();
    EXPECT_TRUE(utterance.segments().empty());
    EXPECT_EQ(utterance.openSamples(), 0U);
    EXPECT_EQ(utterance.text(), "");
}

} // namespace
} // namespace orlune
