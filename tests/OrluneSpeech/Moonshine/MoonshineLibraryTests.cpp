// The Moonshine binding over the project's fake library, loaded with dlopen by path: finding the
// library, stream events, whole-buffer transcription and the library's error texts.

#include "OrluneSpeech/Moonshine/MoonshineError.hpp"
#include "OrluneSpeech/Moonshine/MoonshineSharedLibrary.hpp"
#include "OrluneSpeech/Moonshine/MoonshineStream.hpp"
#include "OrluneSpeech/Moonshine/MoonshineTranscriber.hpp"
#include "OrluneSpeech/Moonshine/MoonshineTranscriptLines.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Moonshine/FakeMoonshineControls.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orlune {
namespace {

using Kind = MoonshineStreamEvent::Kind;
using testsupport::FakeMoonshineControls;

// Drives the Moonshine binding against the fake library. Each fixture test opens the library, and
// those that need a model build a transcriber over a temporary folder, then check return values,
// stream events, exceptions and the log of calls that the controls read back. The controls and the
// binding open the same path, so a script or failure set through the controls takes effect in the
// library under test. It has to be set before the call it is meant to change. The last test needs
// no library and checks only how lines are joined.
const std::filesystem::path kFake = ORLUNE_FAKE_MOONSHINE;

class MoonshineLibraryTest : public ::testing::Test {
protected:
    // Clears the scripts, failures and logged calls of the test before, because the checks below
    // compare exact call lists and counts.
    void SetUp() override {
        controls_.reset();
        // The temporary stream closes at the end of the statement, so the file is on disk before a
        // test loads the folder.
        std::ofstream(model_.path() / "encoder.ort") << "weights";
    }

    // ASSERT macros need a function that returns void, so a failed open is recorded here with its
    // reason and the null pointer goes back to the caller.
    std::shared_ptr<MoonshineLibrary> open() {
        const auto opened = MoonshineSharedLibrary::open(kFake);
        EXPECT_TRUE(opened.library) << opened.unavailableReason;
        return opened.library;
    }

    FakeMoonshineControls controls_{kFake};
    testsupport::TempDirectory model_{"moonshine-model"};
};

TEST_F(MoonshineLibraryTest, TheLibraryIsFoundByItsPathOrItsFolder) {
    const auto byFile = MoonshineSharedLibrary::open(kFake);
    ASSERT_TRUE(byFile.library) << byFile.unavailableReason;
    EXPECT_EQ(dynamic_cast<MoonshineSharedLibrary&>(*byFile.library).location(), kFake.string());
    // Given the folder alone, the search has to add the file name itself and end at the same full
    // path.
    const auto byFolder = MoonshineSharedLibrary::open(kFake.parent_path());
    ASSERT_TRUE(byFolder.library);
    EXPECT_EQ(dynamic_cast<MoonshineSharedLibrary&>(*byFolder.library).location(), kFake.string());
}

TEST_F(MoonshineLibraryTest, WithoutALibraryTheReasonSaysSoPlainly) {
    // Not on this system's library path, and not where the setting points.
    const auto none = MoonshineSharedLibrary::open(std::nullopt);
    EXPECT_FALSE(none.library);
    EXPECT_EQ(none.unavailableReason, "Moonshine needs its speech library (libmoonshine.so), "
                                      "which is not installed on this system.");
    // A configured path that leads nowhere is named in the reason, so the user can tell a wrong
    // setting from a library that was never installed.
    const auto missing = MoonshineSharedLibrary::open(model_.path() / "nowhere.so");
    EXPECT_FALSE(missing.library);
    EXPECT_EQ(missing.unavailableReason,
              "Moonshine needs its speech library (libmoonshine.so), which is not installed on "
              "this system (nothing at the configured path " +
                  (model_.path() / "nowhere.so").string() + ").");

    // A library that is not Moonshine's.
    const auto other = model_.path() / "libmoonshine.so";
    // The file has the right name and exists, so the search succeeds and the failure comes from
    // loading it.
    std::ofstream(other) << "not a shared object";
    const auto broken = MoonshineSharedLibrary::open(other);
    EXPECT_FALSE(broken.library);
    // rfind with position 0 tests only for a prefix. What follows the colon is the system loader's
    // own wording, which the test prints but does not compare.
    EXPECT_EQ(broken.unavailableReason.rfind(
                  "Moonshine could not load its library " + other.string() + ": ", 0),
              0U)
        << broken.unavailableReason;
}

TEST_F(MoonshineLibraryTest, TheModelLoadsWithTheApiVersionAndNoOptions) {
    const auto library = open();
    {
        // The inner block destroys the transcriber before the log is read; without it
        // free_transcriber would not be there yet.
        MoonshineTranscriber transcriber(library, model_.path(),
                                         MOONSHINE_MODEL_ARCH_MEDIUM_STREAMING, {});
    }
    const auto calls = controls_.calls();
    ASSERT_EQ(calls.size(), 2U);
    // The arch number is the constant passed to the constructor, and options=0 comes from the
    // empty last argument.
    EXPECT_EQ(calls[0], "load " + model_.path().string() + " arch=5 options=0 version=30000");
    EXPECT_EQ(calls[1], "free_transcriber");
}

TEST_F(MoonshineLibraryTest, FailuresCarryTheLibrarysText) {
    const auto library = open();
    try {
        // This subfolder is never created, so the load fails in the constructor and no transcriber
        // exists to be freed.
        MoonshineTranscriber transcriber(library, model_.path() / "empty",
                                         MOONSHINE_MODEL_ARCH_MEDIUM_STREAMING, {});
        ADD_FAILURE() << "loaded without files";
    } catch (const MoonshineError& error) {
        EXPECT_STREQ(error.what(), "Moonshine: model files not found");
    }
    MoonshineTranscriber transcriber(library, model_.path(), MOONSHINE_MODEL_ARCH_MEDIUM_STREAMING,
                                     {});
    // A failure is set by the name of the C function and the code it shall return; the binding
    // turns that code into a MoonshineError.
    controls_.fail("moonshine_create_stream", -3);
    EXPECT_THROW(transcriber.createStream(0, 0.5F), MoonshineError);
    controls_.fail("moonshine_transcribe_without_streaming", -3);
    const std::vector<float> samples(1600, 0.1F);
    try {
        transcriber.transcribeWithoutStreaming(samples, 16000, 0);
        ADD_FAILURE() << "no failure";
    } catch (const MoonshineError& error) {
        // The exception keeps the numeric code beside the library's text, so callers can tell
        // failures apart without reading the message.
        EXPECT_EQ(error.code(), -3);
        EXPECT_STREQ(error.what(), "Moonshine: transcription failed");
    }
}

TEST_F(MoonshineLibraryTest, AStreamReportsItsLinesEveryHalfSecondAndAtTheStop) {
    // Each row holds a time in seconds, a line id and the text of that line from then on. The
    // "end" rows apply to the pass made at the stop.
    controls_.setScript("0.5 1 hello\n1.0 1 hello world\nend 1 hello world.\nend 2 And more.\n");
    const auto library = open();
    MoonshineTranscriber transcriber(library, model_.path(), MOONSHINE_MODEL_ARCH_MEDIUM_STREAMING,
                                     {});
    const auto stream = transcriber.createStream(0, 0.5F);
    std::vector<std::pair<Kind, std::string>> events;
    MoonshineTranscriptLines lines;
    stream->addListener([&](const MoonshineStreamEvent& event) {
        events.emplace_back(event.kind, event.line.text);
        // Recording on every event is harmless, since a repeated id replaces the text of its line.
        lines.record(event.line.id, event.line.text);
    });
    stream->start();
    const std::vector<float> buffer(1600, 0.1F);
    // Four buffers of 1600 samples make 0.4 s at 16 kHz, short of the 0.5 s interval, so no pass
    // has run and no event is due.
    for (int i = 0; i < 4; ++i) {
        stream->addAudio(buffer);
    }
    EXPECT_TRUE(events.empty());
    stream->addAudio(buffer); // 0.5 s
    EXPECT_EQ(events, (std::vector<std::pair<Kind, std::string>>{{Kind::lineStarted, "hello"}}));
    // Five more buffers bring the total to 1.0 s, which makes the second pass due.
    for (int i = 0; i < 5; ++i) {
        stream->addAudio(buffer);
    }
    // The stop runs one last pass before it returns, so its events can be checked right away.
    stream->stop();
    EXPECT_EQ(events, (std::vector<std::pair<Kind, std::string>>{
                          {Kind::lineStarted, "hello"},
                          {Kind::lineUpdated, "hello world"},
                          {Kind::lineTextChanged, "hello world"},
                          {Kind::lineUpdated, "hello world."},
                          {Kind::lineTextChanged, "hello world."},
                          {Kind::lineCompleted, "hello world."},
                          {Kind::lineStarted, "And more."},
                          {Kind::lineCompleted, "And more."},
                      }));
    EXPECT_EQ(lines.text(), "hello world. And more.");
    const auto calls = controls_.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "create_stream flags=0 interval=0.5"),
              calls.end());
    // One pass at 0.5 s, one at 1.0 s and one at the stop.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "transcribe_stream"), 3);
}

TEST_F(MoonshineLibraryTest, AFailedPassIsAnErrorEventNotAThrow) {
    const auto library = open();
    MoonshineTranscriber transcriber(library, model_.path(), MOONSHINE_MODEL_ARCH_MEDIUM_STREAMING,
                                     {});
    const auto stream = transcriber.createStream(0, 0.5F);
    std::vector<std::string> errors;
    stream->addListener([&](const MoonshineStreamEvent& event) {
        if (event.kind == Kind::error) {
            try {
                // The event carries an exception pointer, which has to be rethrown to read its
                // text.
                std::rethrow_exception(event.error);
            } catch (const MoonshineError& error) {
                errors.push_back(error.what());
            }
        }
    });
    stream->start();
    controls_.fail("moonshine_transcribe_stream", -3);
    // No audio was added, so the only pass is the one the stop makes, and its failure must reach
    // the listener once instead of leaving stop as an exception.
    EXPECT_NO_THROW(stream->stop());
    EXPECT_EQ(errors, std::vector<std::string>{"Moonshine: transcription failed"});
}

TEST_F(MoonshineLibraryTest, AWholeBufferIsTranscribedInOneCall) {
    // The fake puts the number of samples it received in place of {samples}, which shows that the
    // whole buffer arrived.
    controls_.setScript("end 7 heard {samples} samples\nend 8 \nend 9 done\n");
    const auto library = open();
    MoonshineTranscriber transcriber(library, model_.path(), MOONSHINE_MODEL_ARCH_MEDIUM_STREAMING,
                                     {});
    const std::vector<float> samples(48000, 0.1F);
    const auto lines = transcriber.transcribeWithoutStreaming(samples, 16000, 0);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0].text, "heard 48000 samples");
    // The transcriber hands on an empty line as it is; leaving it out is the work of
    // MoonshineTranscriptLines.
    EXPECT_EQ(lines[1].text, "");
    EXPECT_TRUE(lines[2].isComplete);
    EXPECT_EQ(controls_.calls().back(), "transcribe_without_streaming 48000 rate=16000 flags=0");
}

TEST(MoonshineTranscriptLines, LinesKeepTheirPlaceAndEmptyOnesAreLeftOut) {
    MoonshineTranscriptLines lines;
    lines.record(3, "first");
    lines.record(9, "second");
    lines.record(3, " first again");
    lines.record(5, "");
    EXPECT_EQ(lines.text(), " first again second");
    // A line that becomes empty drops out of the text along with the space that joined it.
    lines.record(9, "");
    EXPECT_EQ(lines.text(), " first again");
    EXPECT_FALSE(lines.error());
}

} // namespace
} // namespace orlune
