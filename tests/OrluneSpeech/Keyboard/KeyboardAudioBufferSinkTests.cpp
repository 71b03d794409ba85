/*
 * Checks the keyboard microphone from its error texts through the buffer sink to the driver that
 * feeds it. The driver gets its engine from a factory, and start hands it a target holding the
 * sink; buffers from the engine's tap then reach that sink. While accepting, the sink counts and
 * meters what arrives and passes it to the attached writer, which must have begun its file first.
 * Detaching hands the take to the caller, who finishes or discards it. A start that fails must
 * report a typed error and leave no tap behind.
 */
#include "Core/Audio/AudioLevelMeter.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "OrluneSpeech/Audio/AudioEngineError.hpp"
#include "OrluneSpeech/Keyboard/KeyboardAudioBufferSink.hpp"
#include "OrluneSpeech/Keyboard/KeyboardMicrophoneDriver.hpp"
#include "OrluneSpeech/Keyboard/KeyboardMicrophoneError.hpp"
#include "OrluneSpeech/Recording/LiveAudioTap.hpp"
#include "tests/OrluneSpeech/Keyboard/KeyboardFixtures.hpp"
#include "tests/Support/Audio/FakeAudioEngine.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unordered_set>

namespace orlune {
namespace {

using Kind = KeyboardMicrophoneError::Kind;
using testsupport::toneBuffer;

TEST(KeyboardMicrophoneErrorTests, EveryCaseHasItsText) {
    // Listed in the order of allCases, because the loop below compares the two by index. A new
    // kind needs its row at the same position.
    const std::vector<std::pair<Kind, std::string>> cases = {
        {Kind::unavailable, "Keyboard voice sessions require the main app."},
        {Kind::permissionRequired, "Allow microphone access in the app before starting voice."},
        {Kind::foregroundRequired, "Open the app to start a voice session."},
        {Kind::busy, "A microphone operation is already in progress."},
        {Kind::inactive, "Start a voice session in the app first."},
        {Kind::noTake, "There is no recording to finish."},
        {Kind::noInput, "The microphone did not deliver audio. Open the app and try again."},
        {Kind::interrupted, "Your device stopped the microphone. Open the app to continue."},
        {Kind::incompleteAudio, "The audio could not be saved completely. Please try again."},
        {Kind::noSoundServer, "No sound server is running, so there is no microphone. Start "
                              "PulseAudio or PipeWire, then try again."},
        {Kind::noMicrophone, "No microphone is connected. Connect one, then try again."},
    };
    // Fatal on purpose: with unequal sizes the indexing below could run past the end of allCases.
    ASSERT_EQ(cases.size(), KeyboardMicrophoneError::allCases.size());
    std::unordered_set<KeyboardMicrophoneError> distinct;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& [kind, text] = cases[i];
        EXPECT_EQ(KeyboardMicrophoneError::allCases[i], kind);
        const KeyboardMicrophoneError error(kind);
        EXPECT_EQ(error.what(), text);
        EXPECT_EQ(error.errorDescription(), text);
        // The text must also survive the trip through an exception pointer, where the static type
        // is lost.
        EXPECT_EQ(userFacingDescription(std::make_exception_ptr(error)), text);
        EXPECT_EQ(error, KeyboardMicrophoneError(kind));
        distinct.insert(error);
    }
    // Two kinds that compared equal would collapse into one entry and leave the set smaller than
    // the table.
    EXPECT_EQ(distinct.size(), cases.size());
    EXPECT_NE(KeyboardMicrophoneError::busy(), KeyboardMicrophoneError::inactive());
}

class KeyboardAudioBufferSinkTests : public ::testing::Test {
protected:
    // Not static, so a new fixture object asks for its folder before each test and TearDown
    // removes it afterwards.
    std::filesystem::path folder = testsupport::SpeechFixtures::scratchFolder("keyboard-sink");
    void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(KeyboardAudioBufferSinkTests, FreshSinkAcceptsWithNothingDelivered) {
    KeyboardAudioBufferSink sink;
    EXPECT_EQ(sink.snapshot(), KeyboardAudioBufferSink::Snapshot{});
    EXPECT_TRUE(sink.isAccepting());
    EXPECT_FALSE(sink.hasTake());
    EXPECT_FALSE(sink.detachTake().has_value());
}

TEST_F(KeyboardAudioBufferSinkTests, BuffersAreCountedMeteredAndWrittenWhileAccepting) {
    KeyboardAudioBufferSink sink;
    const PCMBuffer loud = toneBuffer(4800, 0.5F);
    // No take is attached yet, and the buffer is still counted and metered; metering does not
    // depend on a writer.
    sink.receive(loud, 7.5);
    auto snapshot = sink.snapshot();
    EXPECT_EQ(snapshot.bufferCount, 1U);
    EXPECT_DOUBLE_EQ(snapshot.lastBufferTime, 7.5);
    EXPECT_FLOAT_EQ(snapshot.inputLevel, AudioLevelMeter::rms(loud.floatChannel(0), 4800));

    const auto writer = std::make_shared<LiveAudioTap>();
    const auto url = folder / "take.m4a";
    // The writer begins its file before the sink gets it, so the first buffer after attach already
    // has somewhere to go.
    writer->begin(url);
    sink.attach(url, writer);
    EXPECT_EQ(sink.snapshot().inputLevel, 0.0F); // a new take starts from silence
    for (int i = 0; i < 5; ++i) {
        // Five buffers of 4,800 frames at 48 kHz, 0.1 s each, stamped 8 to 12.
        sink.receive(toneBuffer(4800), 8.0 + i);
    }
    sink.stopAccepting();
    EXPECT_EQ(sink.snapshot().inputLevel, 0.0F);
    sink.receive(toneBuffer(4800), 20); // shut: neither counted nor written
    // One buffer before the take plus five during it: attach clears the level but not the count.
    EXPECT_EQ(sink.snapshot().bufferCount, 6U);
    EXPECT_DOUBLE_EQ(sink.snapshot().lastBufferTime, 12);
    EXPECT_TRUE(sink.hasTake()); // stopping leaves the take for its owner to finish

    const auto take = sink.detachTake();
    ASSERT_TRUE(take.has_value());
    EXPECT_FALSE(sink.detachTake().has_value()); // handed out once
    const auto seconds = take->writer->finish(true);
    ASSERT_TRUE(seconds.has_value());
    // Half a second is the five buffers alone. Had the writer also received the loud one from
    // before attach, or the one after the stop, the length would be about 0.6 s.
    EXPECT_NEAR(*seconds, 0.5, 0.01);
    EXPECT_TRUE(std::filesystem::exists(url));
}

TEST_F(KeyboardAudioBufferSinkTests, AttachReplacesAndDiscardIgnoresAMissingFile) {
    KeyboardAudioBufferSink sink;
    const auto first = std::make_shared<LiveAudioTap>();
    const auto second = std::make_shared<LiveAudioTap>();
    first->begin(folder / "first.m4a");
    second->begin(folder / "second.m4a");
    sink.attach(folder / "first.m4a", first);
    // Attaching again swaps the target without finishing the first writer, which stays with the
    // test to discard.
    sink.attach(folder / "second.m4a", second);
    // Goes to the second writer alone, so that take has audio when it is discarded below.
    sink.receive(toneBuffer(4800), 1);
    auto take = sink.detachTake();
    ASSERT_TRUE(take.has_value());
    EXPECT_EQ(take->url, folder / "second.m4a");
    EXPECT_EQ(take->writer, second);

    // Nothing reached the first writer, so its file was never made: discarding ignores that.
    const KeyboardAudioBufferSink::PendingTake never{folder / "first.m4a", first};
    never.discard();
    EXPECT_FALSE(first->isRecording());
    take->discard();
    EXPECT_FALSE(second->isRecording());
    EXPECT_TRUE(testsupport::filesIn(folder).empty());
}

TEST(KeyboardMicrophoneDriverTests, StopOnANewDriverAndTwiceChangesNothing) {
    // The log is shared with the engine, so the test can read its counters although the driver
    // owns the engine.
    auto log = std::make_shared<FakeAudioEngine::Log>();
    int made = 0;
    KeyboardMicrophoneDriver driver([&] {
        ++made;
        return std::make_unique<FakeAudioEngine>(AudioFormat::float32(48000, 1), log);
    });
    driver.stop();
    driver.stop();
    EXPECT_EQ(log->removeTapCalls, 0);
    EXPECT_FALSE(driver.tapInstalled());
    EXPECT_EQ(driver.observerCount(), 0U);
    EXPECT_FALSE(driver.sessionActivated());
    // One engine covers construction and both stops; stopping must not build another.
    EXPECT_EQ(made, 1);
}

TEST(KeyboardMicrophoneDriverTests, StartDeliversToTheSinkAndStopRemovesTheTapOnce) {
    auto log = std::make_shared<FakeAudioEngine::Log>();
    FakeAudioEngine* engine = nullptr;
    KeyboardMicrophoneDriver driver([&] {
        auto made = std::make_unique<FakeAudioEngine>(AudioFormat::float32(48000, 1), log);
        // Taken before ownership moves to the driver. The pointer is good just as long as the
        // driver keeps this engine, so deliver is called before the stops.
        engine = made.get();
        return made;
    });
    auto sink = std::make_shared<KeyboardAudioBufferSink>();
    driver.start({sink, {}});
    EXPECT_TRUE(driver.tapInstalled());
    engine->deliver(4096, 0.25F);
    EXPECT_EQ(sink->snapshot().bufferCount, 1U);
    EXPECT_FLOAT_EQ(sink->snapshot().inputLevel, 0.25F);
    EXPECT_GT(sink->snapshot().lastBufferTime, 0);
    driver.stop();
    driver.stop();
    // The second stop finds no tap installed and must not ask the engine to remove one again.
    EXPECT_EQ(log->removeTapCalls, 1);
    EXPECT_FALSE(driver.tapInstalled());
}

// A machine without a sound server, or whose server offers no usable input: the keyboard is told
// what is missing, and nothing stays held.
TEST(KeyboardMicrophoneDriverTests, StartWithoutAudioSaysWhatIsMissingAndHoldsNothing) {
    auto sink = std::make_shared<KeyboardAudioBufferSink>();
    // A factory that returns null stands for a machine where no engine can be made.
    KeyboardMicrophoneDriver none([] { return std::unique_ptr<AudioEngine>(); });
    // The second attempt must fail just like the first; state left over from a failed start could
    // turn the error into another kind.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            none.start({sink, {}});
            FAIL() << "started without an engine";
        } catch (const KeyboardMicrophoneError& error) {
            EXPECT_EQ(error, KeyboardMicrophoneError::noSoundServer());
        }
        EXPECT_FALSE(none.tapInstalled());
        EXPECT_EQ(none.observerCount(), 0U);
        EXPECT_FALSE(none.sessionActivated());
    }

    struct Case {
        const char* what;
        // Empty optional and empty list differ: nullopt ends in unavailable, a list without
        // entries in noSoundServer.
        std::optional<std::vector<AudioSourceInfo>> sources;
        KeyboardMicrophoneError expected;
    };
    // The engine's format is 0 Hz with 0 channels in all three rows, so start cannot succeed and
    // the source list alone decides the error. A monitor records what the speakers play, so it
    // does not count as a microphone.
    const Case cases[] = {
        {"a server that lists nothing", std::vector<AudioSourceInfo>{},
         KeyboardMicrophoneError::noSoundServer()},
        {"only the monitor of the speakers",
         std::vector<AudioSourceInfo>{{"speakers.monitor", 2, "Monitor", true}},
         KeyboardMicrophoneError::noMicrophone()},
        {"microphones that give no usable format", std::nullopt,
         KeyboardMicrophoneError::unavailable()},
    };
    for (const Case& c : cases) {
        auto log = std::make_shared<FakeAudioEngine::Log>();
        KeyboardMicrophoneDriver silent([&] {
            auto engine = std::make_unique<FakeAudioEngine>(AudioFormat::float32(0, 0), log);
            engine->listed = c.sources;
            return engine;
        });
        try {
            silent.start({sink, {}});
            // Non-fatal, unlike FAIL above, so the remaining rows still run.
            ADD_FAILURE() << "started with " << c.what;
        } catch (const KeyboardMicrophoneError& error) {
            EXPECT_EQ(error, c.expected) << c.what;
        }
        EXPECT_FALSE(silent.tapInstalled()) << c.what;
        // Checked on the engine's side too, since the driver's own flag could be clear while the
        // tap was still installed.
        EXPECT_FALSE(log->tapInstalled) << c.what;
    }
}

// The PulseAudio driver on a machine whose sound server cannot be reached.
TEST(KeyboardMicrophoneDriverTests, PulseAudioWithoutAServerSaysThereIsNoSoundServer) {
    // Declared before the driver, so the variable is set when the driver is constructed and
    // restored after it is destroyed.
    const testsupport::ScopedEnvironment environment(
        {{"PULSE_SERVER", std::string("unix:/nonexistent/orlune-keyboard/native")}});
    KeyboardMicrophoneDriver driver;
    auto sink = std::make_shared<KeyboardAudioBufferSink>();
    try {
        driver.start({sink, {}});
        ADD_FAILURE() << "started without a sound server";
    } catch (const KeyboardMicrophoneError& error) {
        EXPECT_EQ(error, KeyboardMicrophoneError::noSoundServer());
    }
    EXPECT_FALSE(driver.tapInstalled());
    EXPECT_EQ(driver.observerCount(), 0U);
    // Stopping after a failed start must be harmless; an exception here would fail the test.
    driver.stop();
}

} // namespace
} // namespace orlune
