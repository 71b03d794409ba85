/*
 * Runs the connection check from configuration to Result and compares the outcome, case and text,
 * with what a user would read. Runner joins a configuration with a counted credential and blocks
 * until Check::run has finished; the request then goes over real HTTP to a
 * FakeTranscriptionService, or through a LoopbackTransport. The scripted reply decides the
 * outcome, while the service's upload count and the key read count show how far a check got before
 * it stopped. The cancellation test drives its own run loop instead, because it has to act while
 * the request is still open.
 */
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneSpeech/Online/TranscriptionAPIConnectionTest.hpp"
#include "tests/OrluneSpeech/Online/OnlineFixtures.hpp"

#include <gtest/gtest.h>

namespace orlune {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in orlune, the namespace
// around Result, and not move into the unnamed namespace below.
void PrintTo(const TranscriptionAPIConnectionTest::Result& result, std::ostream* os) {
    *os << (result.isConnected() ? "connected" : "failed: ") << result.message();
}

namespace {

using Error = OnlineTranscriptionError;
using Kind = OnlineTranscriptionError::Kind;
using Result = TranscriptionAPIConnectionTest::Result;
using Check = TranscriptionAPIConnectionTest;
using testsupport::FakeTranscriptionService;
using testsupport::LoopbackTransport;
using testsupport::maiConfiguration;
using testsupport::openAIConfiguration;
using testsupport::Reply;

// The parameters are taken by value, so the coroutine frame owns them and the closure that made
// the call may go away before the task ends.
Task<std::string> key(std::shared_ptr<int> reads, std::string value) {
    ++*reads;
    co_return value;
}

Task<std::string> noKey(std::shared_ptr<int> reads) {
    ++*reads;
    throw Error(Kind::missingCredential);
    // Not reached, but the co_return makes this function a coroutine: the error then comes out of
    // the awaited task and not out of the call that creates it.
    co_return std::string();
}

struct Runner {
    // Shared with each credential closure, so a test can still read the count after the run has
    // ended.
    std::shared_ptr<int> reads = std::make_shared<int>(0);

    Result operator()(const OnlineTranscriptionConfiguration& configuration,
                      std::shared_ptr<HTTPTransport> transport, std::string value = "sk-test") {
        // Copies the pointer and the value, not `this`, so the credential does not depend on the
        // Runner staying alive.
        OnlineAudioTranscriber::Credential credential = [reads = reads, value] {
            return key(reads, value);
        };
        return runBlocking(Check::run(configuration, credential, std::move(transport)));
    }
};

TEST(TranscriptionAPIConnectionTest, TheSampleIsOneSecondOfSilenceAsWav) {
    const OnlineAudioFile sample = Check::silentSample();
    // 44 bytes of WAV header and 32,000 bytes of samples.
    EXPECT_EQ(sample.data.size(), 32'044U);
    EXPECT_EQ(sample.fileExtension, "wav");
    EXPECT_EQ(sample.mimeType, "audio/wav");
    // WAV sizes are little-endian, lowest byte first. The bytes promote to int, which is why the
    // sums are compared with signed literals.
    const auto le32 = [&](std::size_t at) {
        return sample.data[at] | (sample.data[at + 1] << 8) | (sample.data[at + 2] << 16) |
               (sample.data[at + 3] << 24);
    };
    // The size at offset 4 leaves out itself and the four bytes before it: 32,044 - 8 = 32,036.
    // The one at offset 40 counts samples only: 32,044 - 44 = 32,000.
    EXPECT_EQ(le32(4), 32'036);
    EXPECT_EQ(le32(40), 32'000);
    EXPECT_TRUE(std::all_of(sample.data.begin() + 44, sample.data.end(),
                            [](std::uint8_t b) { return b == 0; }));
}

TEST(TranscriptionAPIConnectionTest, SilenceAcceptedIsConnected) {
    // The second answer holds JSON escapes, since a raw string keeps the backslashes; once decoded
    // it is spaces, a newline and a tab, which has to count as no words too.
    for (const std::string answer : {R"({"text":""})", R"({"text":"  \n\t "})"}) {
        FakeTranscriptionService service({{200, answer, {}}});
        Runner run;
        const Result result =
            run(openAIConfiguration(service.url("/v1")), std::make_shared<PrivateHTTPTransport>());
        EXPECT_EQ(result, Result::connected()) << answer;
        EXPECT_EQ(result.message(), "Connected · the API accepted silent audio. Try dictation to "
                                    "check speech recognition.");
        ASSERT_EQ(service.count(), 1U);
        const auto upload = service.uploads()[0];
        // The exact count matters as much as the names: an extra optional part would make it four.
        EXPECT_EQ(upload.parts.size(), 3U) << "model, response_format and file only";
        EXPECT_EQ(upload.parts.at("file").content.size(), 32'044U);
        EXPECT_EQ(upload.authorization, "Bearer sk-test");
    }
    // This provider answers in another shape, where an empty phrase list stands for silence.
    FakeTranscriptionService mai({{200, R"({"combinedPhrases":[]})", {}}});
    Runner run;
    EXPECT_EQ(run(maiConfiguration(), std::make_shared<LoopbackTransport>(mai)),
              Result::connected());
    ASSERT_EQ(mai.count(), 1U);
    // npos means that the text was not found: the definition is sent without any phrase list.
    EXPECT_EQ(mai.uploads()[0].parts.at("definition").content.find("phraseList"),
              std::string::npos);
}

TEST(TranscriptionAPIConnectionTest, FailuresSayWhy) {
    // Status 200 alone is not success: words returned for silence and a body that cannot be parsed
    // both fail, each with its own message.
    const std::vector<std::pair<Reply, std::string>> cases{
        {{200, R"({"text":"thank you"})", {}},
         "The API responded, but returned words for silent audio. Try dictation to check the "
         "model; speech recognition is not verified."},
        {{401, "{}", {}}, "The transcription API rejected the key. Check its access."},
        {{413, "{}", {}},
         "The transcription API's audio size limit was exceeded. Try a shorter recording."},
        {{302, "{}", "https://elsewhere.example.com"},
         "The transcription endpoint redirected. Enter its direct URL instead."},
        {{500, "{}", {}}, "The transcription API could not finish. Try again later."},
        {{200, "not json", {}}, "The transcription API returned an unreadable response."},
    };
    for (const auto& [reply, message] : cases) {
        // A new service for each case, scripted with just the one reply.
        FakeTranscriptionService service({reply});
        Runner run;
        EXPECT_EQ(
            run(openAIConfiguration(service.url("/v1")), std::make_shared<PrivateHTTPTransport>()),
            Result::failed(message))
            << reply.status;
    }
}

TEST(TranscriptionAPIConnectionTest, AnInvalidConfigurationShowsItsOwnMessage) {
    FakeTranscriptionService service;
    Runner run;
    auto configuration = openAIConfiguration("not a url");
    EXPECT_EQ(run(configuration, std::make_shared<PrivateHTTPTransport>()),
              Result::failed("Enter a valid transcription API endpoint."));
    configuration = openAIConfiguration(service.url("/v1"));
    // Above the upper limit of 600, while the endpoint is now a valid one, so the message can only
    // come from the timeout.
    configuration.timeoutSeconds = 900;
    EXPECT_EQ(run(configuration, std::make_shared<PrivateHTTPTransport>()),
              Result::failed("Set a timeout between 5 and 600 seconds."));
    // Both runs used the same Runner, so zero covers the two of them: the configuration is checked
    // before the credential is called and before anything is sent.
    EXPECT_EQ(*run.reads, 0) << "the key is never asked for";
    EXPECT_EQ(service.count(), 0U);
}

TEST(TranscriptionAPIConnectionTest, NoSavedKeySendsNothing) {
    FakeTranscriptionService service;
    Runner run;
    EXPECT_EQ(
        run(openAIConfiguration(service.url("/v1")), std::make_shared<PrivateHTTPTransport>(), ""),
        Result::failed("Add an API key for this transcription endpoint."));
    const auto reads = std::make_shared<int>(0);
    // Here the credential itself throws missingCredential, and the check turns that into a failed
    // Result with the same text; the error does not reach the caller.
    OnlineAudioTranscriber::Credential missing = [reads] { return noKey(reads); };
    EXPECT_EQ(runBlocking(Check::run(openAIConfiguration(service.url("/v1")), missing,
                                     std::make_shared<PrivateHTTPTransport>())),
              Result::failed("Add an API key for this transcription endpoint."));
    EXPECT_EQ(service.count(), 0U);
}

TEST(TranscriptionAPIConnectionTest, CancellingWhileTheUploadIsInFlightRaises) {
    FakeTranscriptionService service;
    // Keeps the service from answering, so the upload cannot finish before it is cancelled.
    service.hold();
    RunLoopExecutor loop;
    const auto reads = std::make_shared<int>(0);
    OnlineAudioTranscriber::Credential credential = [reads] { return key(reads, "sk-test"); };
    Handle<Result> handle =
        spawn(loop, Check::run(openAIConfiguration(service.url("/v1")), credential,
                               std::make_shared<PrivateHTTPTransport>()));
    // Cancelling is only meaningful once the service holds the request; without this wait the
    // cancel could come before the upload had begun.
    testsupport::runLoopUntil(loop, [&] { return service.held() == 1; });
    handle.cancel();
    // The cancelled task still needs the loop to unwind, and the handle is taken only after it is
    // done.
    loop.runUntil([&] { return handle.done(); });
    // Cancelling is not reported as a failed connection: it surfaces as Cancelled and yields no
    // Result.
    EXPECT_THROW(handle.take(), Cancelled);
}

TEST(TranscriptionAPIConnectionTest, ResultsCompareByCaseAndText) {
    EXPECT_EQ(Result::connected(), Result::connected());
    EXPECT_EQ(Result::failed("a"), Result::failed("a"));
    EXPECT_NE(Result::failed("a"), Result::failed("b"));
    // The same text under the other case must still differ, so equality cannot rest on the message
    // alone.
    EXPECT_NE(Result::connected(), Result::failed(Check::kConnectedMessage));
    EXPECT_EQ(std::string(Check::kExplanation),
              "Sends one second of generated silent sample audio to this provider using your "
              "saved key. No microphone or saved recordings are used. Provider API charges may "
              "apply.");
}

} // namespace
} // namespace orlune
