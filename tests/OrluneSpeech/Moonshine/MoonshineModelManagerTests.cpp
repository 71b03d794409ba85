// The Moonshine manager's lease, stream and whole-file rules over the fake library, in virtual
// time (the model is already on disk; the installs are tested against a loopback host).

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelManager.hpp"
#include "tests/OrluneSpeech/Moonshine/MoonshineFixture.hpp"

#include <gtest/gtest.h>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using testsupport::FakeMoonshineControls;

// Takes one manager through leases, streams, whole files and prepares. Tasks are spawned on a
// manual executor that runs until idle, so results can be read at once without real waiting.
// failureOf reduces a handle to one string: empty for success, a marker in angle brackets for
// cancelled or unfinished, otherwise the message, which for an unavailable transcriber is the bare
// payload. The manager expects an order that the tests follow and break on purpose: prepare, begin
// a lease, work under its id, end it, then unload.
template <class T>
std::string failureOf(const Handle<T>& handle) {
    if (!handle.done()) {
        return "<still running>";
    }
    try {
        handle.get();
    } catch (const Cancelled&) {
        return "<cancelled>";
    } catch (const OrluneError& error) {
        return error.kind() == OrluneError::Kind::transcriberUnavailable ? error.payload()
                                                                         : error.errorDescription();
    } catch (...) {
        return userFacingDescription(std::current_exception());
    }
    return "";
}

// A mono 16 kHz 16-bit WAV of `samples` samples of a quiet tone.
fs::path wav(const fs::path& file, std::uint32_t samples) {
    // The stream is flushed and closed when the function returns, so the caller can open a
    // complete file straight away.
    std::ofstream out(file, std::ios::binary);
    // WAV numbers are little-endian, so the lowest byte goes first: 16000, which is 0x3E80, is
    // written in four bytes as 80 3E 00 00.
    const auto put = [&out](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    const std::uint32_t bytes = samples * 2;
    out << "RIFF";
    // The RIFF size leaves out the first 8 bytes of the file: 44 bytes of header less 8 gives 36,
    // plus the sample data.
    put(36 + bytes, 4);
    out << "WAVEfmt ";
    // The format chunk has a body of 16 bytes: PCM, one channel, 16000 samples a second, 32000
    // bytes a second, 2 bytes a frame and 16 bits a sample.
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(16000, 4);
    put(32000, 4);
    put(2, 2);
    put(16, 2);
    out << "data";
    put(bytes, 4);
    // One block of 1 MiB is written again and again, so the 57.6 MB of the thirty-minute file are
    // never held in memory.
    std::vector<char> block(1 << 20);
    // Only the low byte of each sample is set, to an even value from 0 to 62, which keeps the tone
    // quiet.
    for (std::size_t i = 0; i < block.size(); i += 2) {
        block[i] = static_cast<char>(i % 64);
    }
    for (std::uint64_t left = bytes; left > 0;) {
        // The last block is cut to what is left. With no samples the loop does not run and the
        // file is only a header.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    return file;
}

class MoonshineModelManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        controls_.reset();
        // The model files must be in the folder before a prepare, and they come from the same
        // manifest the manager gets below, so nothing has to be fetched. Names under .invalid are
        // reserved and do not resolve.
        testsupport::installFixture(folder_,
                                    testsupport::fixtureManifest("https://models.invalid"));
        MoonshineModelManager::Parts parts;
        parts.directory = folder_;
        parts.library = MoonshineSharedLibrary::open(testsupport::kFakeMoonshine).library;
        parts.manifest = testsupport::fixtureManifest("https://models.invalid");
        parts.executor = &executor_;
        models_ = MoonshineModelManager::make(std::move(parts));
    }
    // Lets tasks still queued finish while the members they use are alive.
    void TearDown() override { executor_.runUntilIdle(); }

    template <class T>
    Handle<T> run(Task<T> task) {
        // The handle comes back after the executor has nothing more to run, so a task that is
        // still not done is waiting for something outside it.
        Handle<T> handle = spawn(executor_, std::move(task));
        executor_.runUntilIdle();
        return handle;
    }

    void prepare() {
        MoonshineModelPreparing::PrepareOptions options;
        // A failed ASSERT here leaves only this helper; the test that called it carries on.
        ASSERT_EQ(failureOf(run(models_->prepare(options, {}))), "");
        ASSERT_TRUE(models_->isLoaded());
    }

    FakeMoonshineControls controls_{testsupport::kFakeMoonshine};
    testsupport::TempDirectory data_{"moonshine-manager"};
    fs::path folder_ = data_.path() / "model";
    // Declared before models_, so it is destroyed after the manager that holds its address.
    ManualExecutor executor_;
    std::shared_ptr<MoonshineModelManager> models_;
};

TEST_F(MoonshineModelManagerTest, OneLeaseAtATime) {
    EXPECT_EQ(failureOf(run(models_->beginLease())),
              "Download and prepare Moonshine in Settings first.");
    prepare();
    Handle<Uuid> first = run(models_->beginLease());
    ASSERT_EQ(failureOf(first), "");
    EXPECT_EQ(failureOf(run(models_->beginLease())),
              "Moonshine is already transcribing another take.");
    // An open lease blocks the unload, so the model cannot go away under a running take.
    EXPECT_EQ(failureOf(run(models_->unload())), "Moonshine is busy.");

    // A made-up lease changes nothing.
    run(models_->endLease(Uuid::random()));
    EXPECT_EQ(failureOf(run(models_->beginLease())),
              "Moonshine is already transcribing another take.");

    // Only the id that beginLease gave out frees the model, after which both a new lease and an
    // unload succeed.
    run(models_->endLease(first.get()));
    Handle<Uuid> second = run(models_->beginLease());
    EXPECT_EQ(failureOf(second), "");
    run(models_->endLease(second.get()));
    EXPECT_EQ(failureOf(run(models_->unload())), "");
    EXPECT_FALSE(models_->isLoaded());
}

TEST_F(MoonshineModelManagerTest, AStreamGivesItsTextAndAReleasedLeaseGivesNothing) {
    controls_.setScript("0.5 1 hello\n1.0 1 hello world\nend 1 hello world.\nend 2 Bye.\n");
    prepare();
    const Uuid lease = run(models_->beginLease()).get();
    EXPECT_EQ(failureOf(run(models_->startStream(lease))), "");
    const std::vector<float> buffer(1600, 0.1F);
    std::vector<std::string> texts;
    for (int i = 0; i < 10; ++i) {
        // Each append returns the whole text so far, not just what is new.
        texts.push_back(run(models_->appendAudio(buffer, lease)).get());
    }
    // Buffers count from 0, so index 3 is 0.4 s, before the first pass. Index 4 reaches 0.5 s and
    // index 9 reaches 1.0 s.
    EXPECT_EQ(texts[3], "");
    EXPECT_EQ(texts[4], "hello");
    EXPECT_EQ(texts[9], "hello world");
    EXPECT_EQ(run(models_->finishStream(lease)).get(), "hello world. Bye.");

    run(models_->endLease(lease));
    // Work under a released lease ends as cancelled, not as an error with a message to show.
    EXPECT_EQ(failureOf(run(models_->appendAudio(buffer, lease))), "<cancelled>");
    EXPECT_EQ(failureOf(run(models_->finishStream(lease))), "<cancelled>");
}

TEST_F(MoonshineModelManagerTest, AStreamsErrorStaysWithIt) {
    prepare();
    const Uuid lease = run(models_->beginLease()).get();
    run(models_->startStream(lease));
    controls_.fail("moonshine_transcribe_stream", -3);
    // 8000 samples are half a second at 16 kHz, enough to make a pass due within this one append.
    const std::vector<float> halfSecond(8000, 0.1F);
    EXPECT_EQ(failureOf(run(models_->appendAudio(halfSecond, lease))),
              "Moonshine: transcription failed");
    // An empty append adds no audio but still throws the error kept from the earlier pass.
    EXPECT_EQ(failureOf(run(models_->appendAudio({}, lease))), "Moonshine: transcription failed");
    run(models_->endLease(lease));

    // A new stream starts clean.
    const Uuid next = run(models_->beginLease()).get();
    run(models_->startStream(next));
    // Adding no audio asks only whether the old stream's error was carried over to this one.
    EXPECT_EQ(failureOf(run(models_->appendAudio({}, next))), "");
    run(models_->endLease(next));
}

TEST_F(MoonshineModelManagerTest, FilesOfUpToThirtyMinutes) {
    controls_.setScript("end 1 heard {samples} samples\n");
    prepare();
    const Uuid lease = run(models_->beginLease()).get();
    // 30 minutes of 60 seconds at 16000 samples a second are 28,800,000 samples. The limit itself
    // is still accepted.
    Handle<std::string> whole =
        run(models_->transcribeFile(wav(data_.path() / "30min.wav", 28'800'000), lease));
    EXPECT_EQ(failureOf(whole), "");
    EXPECT_EQ(whole.get(), "heard 28800000 samples");
    fs::remove(data_.path() / "30min.wav");
    // One sample over the limit is refused. The same lease serves the next file too, so a refused
    // file does not end it.
    EXPECT_EQ(failureOf(run(
                  models_->transcribeFile(wav(data_.path() / "longer.wav", 28'800'001), lease))),
              "Choose audio no longer than 30 minutes.");
    fs::remove(data_.path() / "longer.wav");
    EXPECT_EQ(failureOf(run(models_->transcribeFile(wav(data_.path() / "empty.wav", 0), lease))),
              "This audio file is empty or has an unsupported format.");
    run(models_->endLease(lease));
    EXPECT_EQ(failureOf(run(models_->transcribeFile(wav(data_.path() / "short.wav", 100), lease))),
              "<cancelled>");
}

TEST_F(MoonshineModelManagerTest, ThePrepareReportsAndItsFailures) {
    std::vector<std::string> statuses;
    // Reduces each status to a short string, with the reason kept for failures, so that the list
    // can be compared directly.
    MoonshineModelPreparing::StatusHandler onStatus =
        [&statuses](const ModelAvailability::Status& s) {
            statuses.push_back(s.kind() == ModelAvailability::Status::Kind::failed
                                   ? "failed(" + s.reason() + ")"
                               : s.kind() == ModelAvailability::Status::Kind::ready ? "ready"
                                                                                    : "other");
        };
    // Set before the prepare, because the load happens inside it.
    controls_.fail("moonshine_load_transcriber_from_files", -2);
    Handle<void> failed = run(models_->prepare({}, onStatus));
    EXPECT_EQ(failureOf(failed), "Moonshine: model files not found");
    EXPECT_EQ(statuses.back(), "failed(Moonshine: model files not found)");
    EXPECT_FALSE(models_->isLoaded());

    // A cancelled prepare reports no failure and loads nothing.
    statuses.clear();
    // Spawned directly and not through run, which would let the prepare finish before the cancel
    // could reach it.
    Handle<void> cancelled = spawn(executor_, models_->prepare({}, onStatus));
    cancelled.cancel();
    executor_.runUntilIdle();
    EXPECT_EQ(failureOf(cancelled), "<cancelled>");
    // This also holds for an empty list: a cancelled prepare may report other statuses or none,
    // but not a failure.
    EXPECT_TRUE(std::none_of(statuses.begin(), statuses.end(),
                             [](const std::string& s) { return s.starts_with("failed"); }));
    EXPECT_FALSE(models_->isLoaded());
}

} // namespace
} // namespace orlune
