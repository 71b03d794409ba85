/*
 * Drives OnlineSpeechTranscriber through whole takes on a ManualExecutor, with fakes for the
 * capture and, in most tests, for the upload. A take starts when start() spawns drain(), which
 * copies the event stream into an Outcome; the test then delivers buffers, asks for a stop or
 * cancels, and runs the executor until idle before it reads the results. The test and the fake
 * capture share one Recording, so flags set before a take script it and flags read afterwards show
 * what became of the audio. The last test puts a real OnlineAudioTranscriber behind the take and
 * fakes just its audio preparation and its transport.
 */
#include "Core/Async/CompletionSource.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "Core/Log/LogCapture.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneSpeech/Audio/AudioEngineError.hpp"
#include "OrluneSpeech/Online/KeptRecordingError.hpp"
#include "OrluneSpeech/Online/OnlineAudioTranscriber.hpp"
#include "OrluneSpeech/Online/OnlineSpeechTranscriber.hpp"
#include "tests/OrluneSpeech/Online/OnlineFixtures.hpp"
#include "tests/Support/Speech/TranscriptOutcome.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace orlune {

namespace {

using namespace std::chrono_literals;
using E = TranscriptEvent;
using Events = std::vector<TranscriptEvent>;
using Error = OnlineTranscriptionError;
using Kind = OnlineTranscriptionError::Kind;

// What the test makes of the take's recording and sees of it.
struct Recording {
    // Set by start() and emptied by stop(), so it holds a value only while the fake microphone is
    // open.
    std::optional<Continuation<PCMBuffer>> buffers;
    int made = 0;
    // Decides whether finish() returns the file or throws; it counts on across takes until the
    // test assigns a new Recording.
    int buffersDelivered = 0;
    int stops = 0;
    bool failStart = false;
    // When false, gatedTranscript() drops whatever text the service returned.
    bool presence = true;
    bool interrupted = false;
    bool finished = false;
    bool kept = false;
    bool discarded = false;
    // Nothing here opens this path; the tests compare it to see that the same file travels from
    // the capture to the upload and the error.
    std::filesystem::path file = "/cache/take.m4a";

    // Call this between start() and stop() only: outside that span the optional is empty and must
    // not be dereferenced. One buffer is 1600 frames at 16000 Hz, which is 0.1 seconds of audio.
    void deliver() {
        auto buffer = PCMBuffer::make(AudioFormat::float32(16000, 1), 1600);
        buffer->setFrameLength(1600);
        ++buffersDelivered;
        buffers->yield(std::move(*buffer));
    }
};

// Everything runs on the test's executor thread, so no lock is needed.
class FakeCapture final : public OnlineAudioCapturing {
public:
    explicit FakeCapture(std::shared_ptr<Recording> recording)
        : recording_(std::move(recording)) {}
    bool wasInterrupted() const override { return recording_->interrupted; }
    // Leaves the sending end in the shared Recording, which lets the test feed the stream while
    // the transcriber reads it. With failStart set it throws before a stream exists, so a later
    // stop() finds nothing to finish.
    Stream<PCMBuffer> start() override {
        if (recording_->failStart) {
            throw AudioEngineError("the microphone is busy");
        }
        auto [stream, continuation] = Stream<PCMBuffer>::make();
        recording_->buffers = continuation;
        // The explicit move is needed because a name from a structured binding is not moved
        // implicitly on return.
        return std::move(stream);
    }
    // May be called repeatedly: the stream is finished the first time, while the counter rises on
    // each call. That is why tests ask for at least one stop and not for exactly one.
    void stop() override {
        ++recording_->stops;
        if (recording_->buffers) {
            recording_->buffers->finish();
            recording_->buffers.reset();
        }
    }
    // A take without a single buffer has no file to hand over, so it ends in the same error the
    // tests expect from the transcriber.
    std::filesystem::path finish() override {
        if (recording_->buffersDelivered == 0) {
            throw OrluneError::audioInputProducedNothing();
        }
        recording_->finished = true;
        return recording_->file;
    }
    std::filesystem::path keep() override {
        recording_->kept = true;
        return recording_->file;
    }
    // Stops first, so a capture dropped in the middle of a take also ends its buffer stream.
    void discard() override {
        stop();
        recording_->discarded = true;
    }
    std::string gatedTranscript(std::string text) const override {
        return recording_->presence ? text : std::string();
    }

private:
    std::shared_ptr<Recording> recording_;
};

// A whole-file transcriber that answers from a script, or waits until cancelled.
class FakeUploader final : public AudioTranscribing {
public:
    struct Call {
        std::filesystem::path file;
        std::string language;
        std::vector<std::string> phrases;
    };
    // Run at the time of the upload, so a test can swap it between two takes of one transcriber.
    // It may throw, and the exception then comes out of the awaited task.
    std::function<std::string()> answer = [] { return std::string("hello"); };
    bool waitForever = false;
    std::vector<Call> calls;
    // No test completes it, so a wait on it ends through cancellation alone.
    CompletionSource<std::string> never;

    TranscriptionEngine engine() const override { return TranscriptionEngine::onlineAPI; }
    Task<std::string> transcribe(std::filesystem::path file, std::string language,
                                 std::vector<std::string> vocabulary) override {
        // Noted before the coroutine is created, so the list shows that an upload was asked for
        // even if its task never gets to run.
        calls.push_back({file, language, vocabulary});
        return respond(this);
    }

private:
    // The coroutine holds a plain pointer, so the uploader has to outlive the task; the fixture's
    // shared_ptr sees to that.
    static Task<std::string> respond(FakeUploader* self) {
        if (self->waitForever) {
            co_return co_await self->never.completion();
        }
        co_return self->answer();
    }
};

// Shared by drain() and the test, because the coroutine may still be running when start() returns.
struct Outcome {
    Events events;
    std::exception_ptr error;
    bool done = false;
};

// Both parameters are taken by value so that they live in the coroutine frame across suspensions.
// The loop ends at the first empty optional, which marks the end of the stream.
Task<void> drain(Stream<TranscriptEvent> stream, std::shared_ptr<Outcome> out) {
    try {
        while (auto event = co_await stream.next()) {
            out->events.push_back(*event);
        }
    } catch (...) {
        // Keeping the exception_ptr preserves the thrown type, which errorOf() later asks for.
        out->error = std::current_exception();
    }
    // Set after a normal end and after a failure alike; error tells the two apart.
    out->done = true;
}

// A free function with parameters by value: the frame owns the counter, whereas a coroutine lambda
// would reach its captures through a lambda object that may be gone by then.
Task<bool> answer(std::shared_ptr<int> asked, bool granted) {
    ++*asked;
    co_return granted;
}

// Rethrows the stored exception to test its type. A class derived from T matches too, and the copy
// returned is then just its T part. An empty result means either no error or one of another type,
// so it does not prove success.
template <class T>
std::optional<T> errorOf(const std::shared_ptr<Outcome>& out) {
    if (!out->error) {
        return std::nullopt;
    }
    try {
        std::rethrow_exception(out->error);
    } catch (const T& error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

class OnlineSpeechTranscriberTest : public ::testing::Test {
protected:
    ManualExecutor executor;
    std::shared_ptr<Recording> recording = std::make_shared<Recording>();
    std::shared_ptr<FakeUploader> uploader = std::make_shared<FakeUploader>();
    std::shared_ptr<int> permissionAsked = std::make_shared<int>(0);
    bool microphoneGranted = true;

    // The lambdas capture in two ways: microphoneGranted is copied when the transcriber is made,
    // while the Recording is shared. Changing the permission therefore needs a new transcriber,
    // but changing the Recording reaches one that already exists.
    std::shared_ptr<OnlineSpeechTranscriber> make(std::shared_ptr<AudioTranscribing> transcriber) {
        OnlineSpeechTranscriber::Dependencies dependencies;
        dependencies.executor = &executor;
        dependencies.requestMicrophone = [asked = permissionAsked, granted = microphoneGranted] {
            return answer(asked, granted);
        };
        dependencies.makeCapture = [recording = recording] {
            ++recording->made;
            return std::make_shared<FakeCapture>(recording);
        };
        return OnlineSpeechTranscriber::make(std::move(transcriber), nullptr, dependencies);
    }
    std::shared_ptr<OnlineSpeechTranscriber> make() { return make(uploader); }

    // On return the executor is idle: the take is either waiting for buffers or already over. The
    // spawned handle is not kept, so tests that cancel call spawn() themselves.
    std::shared_ptr<Outcome> start(OnlineSpeechTranscriber& transcriber,
                                   std::vector<std::string> phrases = {}) {
        auto out = std::make_shared<Outcome>();
        spawn(executor, drain(transcriber.transcribe("en-US", std::move(phrases)), out));
        executor.runUntilIdle();
        return out;
    }
};

TEST_F(OnlineSpeechTranscriberTest, ATakeIsRecordedThenUploadedAsOneFinalEvent) {
    const auto transcriber = make();
    const auto out = start(*transcriber, {"Orlune", "Vesk"});
    EXPECT_TRUE(out->events.empty()) << "no words while the user speaks";
    EXPECT_TRUE(transcriber->isBusy());
    recording->deliver();
    recording->deliver();
    // Ends the buffer stream, which lets the take move from recording to uploading once the
    // executor runs.
    transcriber->requestStop();
    executor.runUntilIdle();
    ASSERT_TRUE(out->done);
    EXPECT_FALSE(out->error);
    EXPECT_EQ(out->events, (Events{E::transcribing(), E::finalized("hello")}));
    ASSERT_EQ(uploader->calls.size(), 1U);
    EXPECT_EQ(uploader->calls[0].file, recording->file);
    EXPECT_EQ(uploader->calls[0].language, "en-US");
    EXPECT_EQ(uploader->calls[0].phrases, (std::vector<std::string>{"Orlune", "Vesk"}));
    EXPECT_TRUE(recording->discarded);
    EXPECT_FALSE(recording->kept) << "the recording is deleted after a good upload";
    EXPECT_FALSE(transcriber->isBusy());
}

TEST_F(OnlineSpeechTranscriberTest, AStopBeforeTheTakeStartsStopsItOnceItRuns) {
    const auto transcriber = make();
    // Arming the run first is what makes a stop given before transcribe() count for the take that
    // follows.
    transcriber->beginRun();
    transcriber->requestStop();
    const auto out = start(*transcriber);
    ASSERT_TRUE(out->done);
    EXPECT_GE(recording->stops, 1);
    EXPECT_TRUE(out->events.empty());
    // No buffer came in before the stop, so the capture's finish() throws, and the take ends
    // without a transcribing event or an upload.
    EXPECT_EQ(errorOf<OrluneError>(out), OrluneError::audioInputProducedNothing());
    EXPECT_TRUE(uploader->calls.empty());
}

TEST_F(OnlineSpeechTranscriberTest, AnHourLongTakeIsStoppedByTheLimitAndUploaded) {
    const LogCapture log;
    const auto transcriber = make();
    const auto out = start(*transcriber);
    recording->deliver();
    // One second short of the limit: 3599 s must change nothing, and the next second makes 3600 s.
    executor.advanceBy(3599s);
    EXPECT_FALSE(out->done);
    EXPECT_EQ(recording->stops, 0);
    executor.advanceBy(1s);
    executor.runUntilIdle();
    ASSERT_TRUE(out->done);
    EXPECT_EQ(out->events, (Events{E::transcribing(), E::finalized("hello")}));
    const auto lines = log.records("speech");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const LogCapture::Record& r) {
                                return r.message == "Online recording reached its duration "
                                                    "limit; finishing capture";
                            }),
              1);
    // The limit of a take stopped earlier never fires later.
    const auto next = start(*transcriber);
    recording->deliver();
    transcriber->requestStop();
    executor.runUntilIdle();
    // 3700 s is longer than the whole limit, so a timer left over from the stopped take would fire
    // here and raise the count of log lines to two.
    executor.advanceBy(3700s);
    EXPECT_TRUE(next->done);
    const auto after = log.records("speech");
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [](const LogCapture::Record& r) {
                                return r.message.starts_with("Online recording reached");
                            }),
              1);
}

TEST_F(OnlineSpeechTranscriberTest, ASilentTakeGivesNoWordsWhateverTheServiceHeard) {
    recording->presence = false;
    // The uploader does return words; the empty final text can come only from the capture's gate.
    uploader->answer = [] { return std::string("thank you for watching"); };
    const auto transcriber = make();
    const auto out = start(*transcriber);
    recording->deliver();
    transcriber->requestStop();
    executor.runUntilIdle();
    EXPECT_EQ(out->events, (Events{E::transcribing(), E::finalized("")}));
}

TEST_F(OnlineSpeechTranscriberTest, InterruptedTakes) {
    recording->interrupted = true;
    const auto transcriber = make();
    auto out = start(*transcriber);
    recording->deliver();
    transcriber->requestStop();
    executor.runUntilIdle();
    // The words of an interrupted take are still delivered, but as an interrupted event in place
    // of a finalized one.
    EXPECT_EQ(out->events, (Events{E::transcribing(), E::interrupted("hello")}));

    // With no words to deliver, the interruption itself becomes the error.
    uploader->answer = [] { return std::string(); };
    out = start(*transcriber);
    recording->deliver();
    transcriber->requestStop();
    executor.runUntilIdle();
    EXPECT_EQ(out->events, (Events{E::transcribing()}));
    EXPECT_EQ(errorOf<OrluneError>(out), OrluneError::recordingInterrupted());
}

TEST_F(OnlineSpeechTranscriberTest, ASecondTakeWhileOneRunsIsRefusedAsBusy) {
    const auto transcriber = make();
    const auto first = start(*transcriber);
    const auto second = start(*transcriber);
    ASSERT_TRUE(second->done);
    const auto busy = errorOf<OrluneError>(second);
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->errorDescription(),
              "Speech recognition is unavailable: Another transcription is still running.");
    // The count stays at the first take's one capture, so the refusal comes before a capture is
    // made.
    EXPECT_EQ(recording->made, 1) << "nothing was recorded for the refused take";
    // Arming during the take leaves its stop alone.
    transcriber->beginRun();
    recording->deliver();
    transcriber->requestStop();
    executor.runUntilIdle();
    EXPECT_EQ(first->events, (Events{E::transcribing(), E::finalized("hello")}));
}

TEST_F(OnlineSpeechTranscriberTest, AMalformedKeyFailsBeforeTheMicrophoneIsAsked) {
    // The line break at the end makes the key malformed. The transport can be null because the
    // take fails before a request is sent.
    const auto online = std::make_shared<OnlineAudioTranscriber>(OnlineAudioTranscriber::withKey(
        testsupport::openAIConfiguration("https://api.example.com/v1"), "sk-test\n", nullptr));
    const auto transcriber = make(online);
    const auto out = start(*transcriber);
    ASSERT_TRUE(out->done);
    EXPECT_EQ(errorOf<Error>(out)->kind(), Kind::invalidCredential);
    EXPECT_EQ(*permissionAsked, 0);
    EXPECT_EQ(recording->made, 0) << "nothing was recorded";
}

TEST_F(OnlineSpeechTranscriberTest, RefusedMicrophoneAndFailedStart) {
    microphoneGranted = false;
    auto transcriber = make();
    auto out = start(*transcriber);
    EXPECT_EQ(errorOf<OrluneError>(out), OrluneError::microphonePermissionDenied());
    EXPECT_EQ(recording->made, 0);

    microphoneGranted = true;
    recording->failStart = true;
    // A new transcriber is needed, since the first one copied the refused permission.
    transcriber = make();
    out = start(*transcriber);
    ASSERT_TRUE(out->done);
    EXPECT_TRUE(errorOf<AudioEngineError>(out));
    // The capture never started, yet it is still discarded, and the transcriber is free for
    // another take.
    EXPECT_TRUE(recording->discarded);
    EXPECT_FALSE(transcriber->isBusy());
}

// The upload failing must not lose the take: it is kept, and the error says where.
TEST_F(OnlineSpeechTranscriberTest, AFailedUploadKeepsTheRecording) {
    // The return type must be spelled out: a lambda that only throws is deduced to return void,
    // which does not fit std::function<std::string()>.
    uploader->answer = []() -> std::string { throw Error(Kind::rateLimited); };
    const auto transcriber = make();
    const auto out = start(*transcriber);
    recording->deliver();
    transcriber->requestStop();
    executor.runUntilIdle();
    EXPECT_EQ(out->events, (Events{E::transcribing()}));
    const auto kept = errorOf<KeptRecordingError>(out);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->kind(), Kind::rateLimited);
    EXPECT_EQ(kept->errorDescription(), Error(Kind::rateLimited).errorDescription());
    EXPECT_EQ(kept->recording(), recording->file);
    EXPECT_TRUE(recording->kept);
    EXPECT_TRUE(errorOf<Error>(out)) << "callers that catch the upload's error still do";

    // Another engine's failure is passed on as it is.
    uploader->answer = []() -> std::string {
        throw OrluneError::transcriberUnavailable("not prepared");
    };
    *recording = Recording{};
    // The fresh Recording clears the kept flag of the first take, so the checks below speak for
    // this take alone.
    const auto other = start(*transcriber);
    recording->deliver();
    transcriber->requestStop();
    executor.runUntilIdle();
    EXPECT_TRUE(errorOf<OrluneError>(other));
    EXPECT_FALSE(recording->kept);
    EXPECT_TRUE(recording->discarded);
}

TEST_F(OnlineSpeechTranscriberTest, CancellingDuringTheUploadLeavesNoRecording) {
    uploader->waitForever = true;
    const auto transcriber = make();
    auto out = std::make_shared<Outcome>();
    // The handle is kept here because cancelling the consumer is how the take is given up.
    const Handle<void> consumer = spawn(executor, drain(transcriber->transcribe("en-US", {}), out));
    executor.runUntilIdle();
    recording->deliver();
    transcriber->requestStop();
    executor.runUntilIdle();
    // Shows that the take has reached the upload, where it waits on a completion that never comes.
    ASSERT_EQ(out->events, (Events{E::transcribing()}));
    consumer.cancel();
    executor.runUntilIdle();
    EXPECT_TRUE(out->done);
    EXPECT_TRUE(recording->discarded);
    // A cancelled upload is not treated like a failed one: the user gave up the take, so its audio
    // is not kept.
    EXPECT_FALSE(recording->kept);
    EXPECT_FALSE(transcriber->isBusy());
}

TEST_F(OnlineSpeechTranscriberTest, CancellingWhileRecordingStopsTheMicrophone) {
    const auto transcriber = make();
    auto out = std::make_shared<Outcome>();
    const Handle<void> consumer = spawn(executor, drain(transcriber->transcribe("en-US", {}), out));
    executor.runUntilIdle();
    recording->deliver();
    consumer.cancel();
    executor.runUntilIdle();
    EXPECT_GE(recording->stops, 1);
    EXPECT_TRUE(recording->discarded);
    // A buffer had been delivered, so there was audio to send; cancelling still skips the upload.
    EXPECT_TRUE(uploader->calls.empty());
    EXPECT_FALSE(transcriber->isBusy());
}

// The online file transcriber behind it: the key is read before recording, a live take may
// run a little past the hour, and the phrases reach the request.
Task<OnlineAudioUpload> onePart(std::shared_ptr<double> maximum, std::filesystem::path file,
                                double allowed) {
    *maximum = allowed;
    co_return OnlineAudioUpload{{file}, std::nullopt};
}

// Two bytes stand in for the file's contents, so the take's path need not exist on disk.
Task<OnlineAudioFile> someAudio() {
    co_return OnlineAudioFile{{1, 2}, "m4a", "audio/mp4"};
}

class CapturingTransport final : public HTTPTransport {
public:
    std::vector<URLRequest> requests;
    // Read for each request, so a test can turn the service's success into a failure between
    // takes.
    int status = 200;
    Task<Result> data(URLRequest request) override {
        requests.push_back(request);
        const std::string body = R"({"text":"from the service"})";
        Result result{{body.begin(), body.end()}, {request.url, status, {}}};
        co_return result;
    }
};

TEST_F(OnlineSpeechTranscriberTest, WithTheOnlineFileTranscriber) {
    const auto transport = std::make_shared<CapturingTransport>();
    auto online = std::make_shared<OnlineAudioTranscriber>(OnlineAudioTranscriber::withKey(
        testsupport::openAIConfiguration("https://api.example.com/v1"), "sk-test", transport));
    const auto allowed = std::make_shared<double>(0);
    // Replacing both steps keeps the disk and audio conversion out of the test while the request
    // itself is still built in full.
    online->prepareAudio = [allowed](std::filesystem::path file, double maximum) {
        return onePart(allowed, std::move(file), maximum);
    };
    online->readAudio = [](std::filesystem::path, double) { return someAudio(); };
    const auto transcriber = make(online);
    auto out = start(*transcriber, {"Orlune"});
    recording->deliver();
    transcriber->requestStop();
    executor.runUntilIdle();
    EXPECT_EQ(out->events, (Events{E::transcribing(), E::finalized("from the service")}));
    // 3600 s of take limit plus 5 s of slack, so a take stopped by the limit is not refused for
    // running slightly over.
    EXPECT_EQ(*allowed, 3605);
    ASSERT_EQ(transport->requests.size(), 1U);
    const std::string body(transport->requests[0].httpBody.begin(),
                           transport->requests[0].httpBody.end());
    EXPECT_NE(body.find("name=\"prompt\"\r\n\r\nOrlune\r\n"), std::string::npos);

    transport->status = 503;
    *recording = Recording{};
    out = start(*transcriber);
    recording->deliver();
    transcriber->requestStop();
    executor.runUntilIdle();
    const auto kept = errorOf<KeptRecordingError>(out);
    ASSERT_TRUE(kept);
    // The 503 goes through the real status check, and the take wraps the resulting error together
    // with the kept file.
    EXPECT_EQ(kept->kind(), Kind::serverFailure);
}

} // namespace
} // namespace orlune
