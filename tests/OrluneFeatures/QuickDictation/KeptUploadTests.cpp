// The recording an online take kept when its upload failed: offered to send again or discard,
// and what each does to the controller's state and texts.

#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneFeatures/OnlineSpeech/OnlineSpeechPresentation.hpp"
#include "OrluneFeatures/Session/RecordingFailureMapper.hpp"
#include "OrluneFeatures/Session/TakeFailure.hpp"
#include "OrluneSpeech/Online/KeptRecordingError.hpp"
#include "tests/OrluneFeatures/QuickDictation/QuickDictationRig.hpp"

#include <gtest/gtest.h>

namespace orlune::quicktest {
namespace {

using Upload = OnlineTranscriptionError;

const std::filesystem::path kRecording = "/kept/3F2504E0-4F89-41D3-9A0C-0305E82C3301.m4a";

Task<Dictation> sent(std::shared_ptr<CompletionSource<Dictation>> answer) {
    co_return co_await answer->completion();
}

// A rig whose online takes fail with their recording kept, and whose send and discard the test
// answers and watches.
struct KeptRig : QuickRig {
    std::vector<std::filesystem::path> sends;
    std::vector<std::filesystem::path> discards;
    std::shared_ptr<CompletionSource<Dictation>> answer;

    KeptRig() {
        engine = TranscriptionEngine::onlineAPI;
        keptUploads.sendAgain = [this](std::filesystem::path recording) {
            sends.push_back(recording);
            answer = std::make_shared<CompletionSource<Dictation>>();
            return sent(answer);
        };
        keptUploads.discard = [this](const std::filesystem::path& recording) {
            discards.push_back(recording);
        };
    }
    void failUpload(Upload::Kind kind) {
        scripts.push_back({{S::fail(KeptRecordingError(Upload(kind), kRecording))}});
    }
    Dictation resent(std::string text) {
        Dictation d;
        d.id = Uuid::random();
        d.rawText = std::move(text);
        d.engine = TranscriptionEngine::onlineAPI;
        return d;
    }
};

std::string message(const OrluneError& error, const char* addition) {
    return RecordingFailureMapper::presentation(error, DictationPermission::authorized, true)
               .message +
           " " + addition;
}

TEST(KeptUploadTests, AFailedUploadSaysItsRecordingWasKeptAndASendAgainMakesItTheResult) {
    KeptRig rig;
    Callbacks callbacks;
    rig.failUpload(Upload::Kind::rateLimited);
    const auto controller = rig.makeController();
    callbacks.attach(*controller);
    controller->toggle();
    rig.settle();
    ASSERT_EQ(controller->keptUpload(),
              (QuickDictationController::KeptUpload{kRecording, false, std::nullopt}));
    const OrluneError failed = *controller->session()->state().phase.error();
    EXPECT_EQ(controller->failurePresentation()->message,
              message(failed, OnlineSpeechPresentation::uploadKeptMessage));
    EXPECT_TRUE(controller->canSendKeptUploadAgain());

    controller->sendKeptUploadAgain();
    rig.settle();
    EXPECT_EQ(rig.sends, std::vector<std::filesystem::path>{kRecording});
    EXPECT_TRUE(controller->keptUpload()->sending);
    EXPECT_EQ(controller->statusTitle(), OnlineSpeechPresentation::sendingKeptUploadTitle);
    EXPECT_FALSE(controller->failurePresentation());
    // Neither a second send nor a discard while one runs.
    controller->sendKeptUploadAgain();
    controller->discardKeptUpload();
    EXPECT_EQ(rig.sends.size(), 1U);
    EXPECT_TRUE(rig.discards.empty());

    const int reloads = rig.reloads;
    const Dictation d = rig.resent("the hour of speech");
    rig.answer->resolve(d);
    rig.settle();
    EXPECT_FALSE(controller->keptUpload());
    EXPECT_FALSE(controller->failurePresentation());
    EXPECT_EQ(controller->session(), nullptr);
    EXPECT_EQ(controller->lastResult(), d.text());
    EXPECT_EQ(controller->displayText(), d.text());
    EXPECT_EQ(controller->lastDictation(), d);
    EXPECT_EQ(callbacks.saved, std::vector<Dictation>{d});
    EXPECT_EQ(rig.reloads, reloads + 1);
    EXPECT_TRUE(rig.discards.empty()) << "the sender removes a recording it saved";
}

TEST(KeptUploadTests, AFailedSendKeepsTheOfferWithItsReasonAndADiscardEndsIt) {
    KeptRig rig;
    rig.failUpload(Upload::Kind::serverFailure);
    const auto controller = rig.makeController();
    controller->toggle();
    rig.settle();
    const OrluneError failed = *controller->session()->state().phase.error();
    controller->sendKeptUploadAgain();
    rig.settle();
    rig.answer->fail(std::make_exception_ptr(Upload(Upload::Kind::rateLimited)));
    rig.settle();
    const OrluneError again =
        TakeFailure::captureError(std::make_exception_ptr(Upload(Upload::Kind::rateLimited)));
    ASSERT_TRUE(controller->keptUpload());
    EXPECT_EQ(controller->keptUpload()->failure, again);
    EXPECT_TRUE(controller->canSendKeptUploadAgain());
    EXPECT_EQ(controller->failurePresentation()->message,
              message(again, OnlineSpeechPresentation::uploadKeptMessage));

    controller->discardKeptUpload();
    EXPECT_EQ(rig.discards, std::vector<std::filesystem::path>{kRecording});
    EXPECT_FALSE(controller->keptUpload());
    // The take's own failure again, now truly without its recording.
    EXPECT_EQ(controller->failurePresentation()->message,
              message(failed, OnlineSpeechPresentation::uploadNotKeptMessage));
}

// The offer belongs to the failed take: a new start or a cancel ends it (the file stays with
// the kept recordings), a late answer of a send it started changes nothing on screen but still
// hands its dictation on, and without the two actions nothing is offered.
TEST(KeptUploadTests, TheOfferEndsWithItsTakeAndNeedsBothActions) {
    KeptRig rig;
    Callbacks callbacks;
    rig.failUpload(Upload::Kind::network);
    const auto controller = rig.makeController();
    callbacks.attach(*controller);
    controller->toggle();
    rig.settle();
    controller->sendKeptUploadAgain();
    rig.settle();
    controller->cancel();
    EXPECT_FALSE(controller->keptUpload());
    const Dictation d = rig.resent("late");
    rig.answer->resolve(d);
    rig.settle();
    EXPECT_FALSE(controller->lastResult());
    EXPECT_EQ(callbacks.saved, std::vector<Dictation>{d});

    rig.failUpload(Upload::Kind::network);
    rig.script("a new take");
    controller->toggle();
    rig.settle();
    ASSERT_TRUE(controller->keptUpload());
    controller->toggle();
    rig.settle();
    EXPECT_FALSE(controller->keptUpload());
    EXPECT_TRUE(rig.discards.empty());

    QuickRig plain;
    plain.engine = TranscriptionEngine::onlineAPI;
    plain.scripts.push_back(
        {{S::fail(KeptRecordingError(Upload(Upload::Kind::network), kRecording))}});
    const auto without = plain.makeController();
    without->toggle();
    plain.settle();
    EXPECT_FALSE(without->keptUpload());
    without->sendKeptUploadAgain();
    plain.settle();
}

} // namespace
} // namespace orlune::quicktest
