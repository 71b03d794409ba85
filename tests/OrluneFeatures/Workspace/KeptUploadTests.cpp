// The recordings online takes kept after a failed upload, as the workspace owns them: sent again
// as a dictation, discarded, counted and cleared with the saved audio, and swept at a start once
// older than a week.

#include "Core/Errors/OrluneError.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "OrluneSpeech/Audio/AacFileWriter.hpp"
#include "OrluneSpeech/Online/KeptUploadRecordings.hpp"
#include "tests/OrluneFeatures/Workspace/WorkspaceRig.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace orlune::workspacetest {
namespace {

// An online transcription service on the other end of the transport: every upload gets
// `status` and the transcript.
class AnsweringTransport final : public HTTPTransport {
public:
    int status = 200;
    int uploads = 0;
    Task<Result> data(URLRequest request) override {
        ++uploads;
        const std::string body = R"({"text":"from the kept recording"})";
        Result result{{body.begin(), body.end()}, {request.url, status, {}}};
        co_return result;
    }
};

struct KeptRig : WorkspaceRig {
    std::shared_ptr<AnsweringTransport> service = std::make_shared<AnsweringTransport>();
    KeptUploadRecordings kept;

    KeptRig() {
        transcription->config = {OnlineTranscriptionProvider::openAICompatible,
                                 "https://api.example.com/v1", "whisper-1", "", 30};
        transcription->savedKey = "sk-test";
        transcription->keyConfigured = true;
        transcription->transport = service;
    }

    // A second of tone recorded as a take, kept as a failed upload's recording is.
    std::filesystem::path keptTake() {
        const std::filesystem::path written =
            folder.path() / (Uuid::random().uuidString() + ".m4a");
        AacFileWriter writer(written);
        auto buffer = PCMBuffer::make(AacFileWriter::processingFormat(), 16000);
        buffer->setFrameLength(16000);
        for (std::uint32_t i = 0; i < 16000; ++i) {
            buffer->floatChannel(0)[i] =
                0.4F * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / 16000.0));
        }
        writer.write(*buffer);
        writer.close();
        return kept.keep(written);
    }
};

TEST(WorkspaceKeptUploadTests, SendingAgainSavesTheDictationAndRemovesTheRecording) {
    KeptRig rig;
    const auto workspace = rig.make();
    const std::filesystem::path recording = rig.keptTake();
    EXPECT_EQ(workspace->keptUploads()->folder(), rig.kept.folder());

    const Dictation saved = rig.await(workspace->sendKeptUploadAgain(recording));
    EXPECT_EQ(saved.rawText, "from the kept recording");
    EXPECT_EQ(saved.engine, TranscriptionEngine::onlineAPI);
    EXPECT_GT(saved.duration.toSeconds(), 0.9);
    rig.await(workspace->reloadHistory());
    EXPECT_EQ(workspace->dictations(), std::vector<Dictation>{saved});
    EXPECT_FALSE(std::filesystem::exists(recording));
    EXPECT_EQ(rig.service->uploads, 1);

    // Only a kept recording goes out, and one that is gone is not sent either.
    for (const std::filesystem::path& other :
         {recording, rig.folder.path() / "OrluneAudio" / recording.filename(),
          std::filesystem::path("/etc/passwd")}) {
        EXPECT_THROW(rig.await(workspace->sendKeptUploadAgain(other)), OrluneError) << other;
    }
    EXPECT_EQ(rig.service->uploads, 1);
}

TEST(WorkspaceKeptUploadTests, AFailedSendKeepsTheRecordingAndADiscardRemovesIt) {
    KeptRig rig;
    rig.service->status = 503;
    const auto workspace = rig.make();
    const std::filesystem::path recording = rig.keptTake();
    EXPECT_ANY_THROW(rig.await(workspace->sendKeptUploadAgain(recording)));
    EXPECT_TRUE(std::filesystem::exists(recording));
    rig.await(workspace->reloadHistory());
    EXPECT_TRUE(workspace->dictations().empty());

    workspace->discardKeptUpload(rig.folder.path() / "elsewhere.m4a");
    EXPECT_TRUE(std::filesystem::exists(recording));
    workspace->discardKeptUpload(recording);
    EXPECT_FALSE(std::filesystem::exists(recording));
}

// Kept recordings are saved audio: the summary counts them and clearing removes them.
TEST(WorkspaceKeptUploadTests, KeptRecordingsAreCountedAndClearedWithTheSavedAudio) {
    KeptRig rig;
    const auto workspace = rig.make();
    const std::filesystem::path recording = rig.keptTake();
    rig.await(workspace->refreshSavedAudioState());
    const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(recording));
    EXPECT_EQ(workspace->savedAudioState(), SavedAudioResolving::summaryOf(bytes));
    EXPECT_TRUE(workspace->hasSavedAudio());

    EXPECT_EQ(workspace->deleteAllSavedAudio(), 1);
    EXPECT_FALSE(std::filesystem::exists(recording));
    rig.await(workspace->refreshSavedAudioState());
    EXPECT_EQ(workspace->savedAudioState(), SavedAudioResolving::summaryOf(0));
}

// None waits longer than a week unasked: a start removes the older ones and keeps the rest.
TEST(WorkspaceKeptUploadTests, AStartRemovesRecordingsKeptLongerThanAWeek) {
    KeptRig rig;
    const std::filesystem::path old = rig.keptTake();
    const std::filesystem::path recent = rig.keptTake();
    const auto now = std::filesystem::file_time_type::clock::now();
    std::filesystem::last_write_time(old, now - KeptUploadRecordings::kLongestKept -
                                              std::chrono::minutes(1));
    std::filesystem::last_write_time(recent, now - std::chrono::hours(24 * 6));
    const auto workspace = rig.make();
    rig.await(workspace->load({}));
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_TRUE(std::filesystem::exists(recent));
}

} // namespace
} // namespace orlune::workspacetest
