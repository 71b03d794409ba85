#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Log/LogCapture.hpp"
#include "Core/Net/PrivateHTTPTransport.hpp"
#include "Core/Net/URLError.hpp"
#include "Core/Paths/AppPaths.hpp"
#include "Core/Transcription/OnlineTranscriptionError.hpp"
#include "OrluneSpeech/Online/OnlineAudioTranscriber.hpp"
#include "tests/OrluneSpeech/Online/OnlineFixtures.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Net/TransportCalls.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace orlune {

void PrintTo(const OnlineTranscriptionProgress& p, std::ostream* os) {
    *os << p.completedParts << " of " << p.totalParts;
}

namespace {

using Error = OnlineTranscriptionError;
using Kind = OnlineTranscriptionError::Kind;
using Progress = OnlineTranscriptionProgress;
using testsupport::eventually;
using testsupport::FakeTranscriptionService;
using testsupport::LoopbackTransport;
using testsupport::maiConfiguration;
using testsupport::makeAudio;
using testsupport::openAIConfiguration;
using testsupport::Reply;
using testsupport::TempDirectory;
using testsupport::writeSilentWav;
using testsupport::writeWav;

std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

Reply says(const std::string& text) {
    return {200, R"({"text":")" + text + R"("})", {}};
}

// What a transcription told and asked for along the way.
struct Seen {
    std::vector<Progress> progress;
    int keyReads = 0;
    int prepared = 0;
};

Task<void> noteProgress(std::shared_ptr<Seen> seen, Progress progress) {
    seen->progress.push_back(progress);
    co_return;
}

Task<std::string> readKey(std::shared_ptr<Seen> seen, std::string key) {
    ++seen->keyReads;
    co_return key;
}

Task<std::string> failingKey(std::shared_ptr<Seen> seen) {
    ++seen->keyReads;
    throw std::runtime_error("the keyring is locked");
    co_return std::string();
}

Task<OnlineAudioUpload> planned(std::shared_ptr<Seen> seen, OnlineAudioUpload plan) {
    ++seen->prepared;
    co_return plan;
}

// Parts written into a real parts folder, as the preparation would leave them.
OnlineAudioUpload partsUpload(std::size_t count) {
    OnlineAudioUpload upload{{}, OnlineAudioUpload::makeTemporaryDirectory()};
    for (std::size_t i = 0; i < count; ++i) {
        const auto part = *upload.temporaryDirectory / (std::to_string(i) + ".wav");
        // Distinct content per part, so the order on the wire can be checked.
        writeWav(part, std::vector<std::uint8_t>(3200 + 2 * i, static_cast<std::uint8_t>(i)));
        upload.files.push_back(part);
    }
    return upload;
}

struct Rig {
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    OnlineAudioTranscriber transcriber;

    Rig(OnlineTranscriptionConfiguration configuration, std::shared_ptr<HTTPTransport> transport,
        std::string key = "sk-test")
        : transcriber(std::move(configuration), {}, std::move(transport)) {
        transcriber.credential = [seen = seen, key] { return readKey(seen, key); };
        transcriber.progress = [seen = seen](Progress p) { return noteProgress(seen, p); };
    }
    void plan(OnlineAudioUpload upload) {
        transcriber.prepareAudio = [seen = seen, upload](std::filesystem::path, double) {
            return planned(seen, upload);
        };
    }
};

Kind kindOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no OnlineTranscriptionError";
    return Kind::incompleteTranscription;
}

TEST(OnlineAudioTranscriber, PartsAreSentInOrderWithProgressAndJoined) {
    const LogCapture log;
    FakeTranscriptionService service({says("one"), says(""), says("three")});
    Rig rig(openAIConfiguration(service.url("/v1")), std::make_shared<LoopbackTransport>(service));
    const OnlineAudioUpload upload = partsUpload(3);
    rig.plan(upload);
    std::vector<std::string> sent;
    for (const auto& part : upload.files) {
        sent.push_back(fileText(part));
    }

    const std::string text =
        runBlocking(rig.transcriber.transcribe("/recording.m4a", "en-US", {"Orlune"}));
    EXPECT_EQ(text, "one three");
    EXPECT_EQ(rig.seen->progress, (std::vector<Progress>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(rig.seen->keyReads, 1) << "the key is read once for every part";
    const auto uploads = service.uploads();
    ASSERT_EQ(uploads.size(), 3U);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(uploads[i].parts.at("file").content == sent[i]) << "part " << i;
        EXPECT_EQ(uploads[i].parts.at("prompt").content, "Orlune");
        EXPECT_EQ(uploads[i].parts.at("language").content, "en");
    }
    EXPECT_FALSE(std::filesystem::exists(*upload.temporaryDirectory));
    EXPECT_TRUE(log.contains("speech", "Online transcription prepared 3 request(s)"));
}

TEST(OnlineAudioTranscriber, ALaterPartFailingStopsTheWholeTranscription) {
    const LogCapture log;
    FakeTranscriptionService service({says("one"), says("two"), {429, "{}", {}}, says("four")});
    Rig rig(openAIConfiguration(service.url("/v1")), std::make_shared<LoopbackTransport>(service));
    const OnlineAudioUpload upload = partsUpload(5);
    rig.plan(upload);
    try {
        runBlocking(rig.transcriber.transcribe("/recording.m4a", "", {}));
        FAIL() << "transcribed";
    } catch (const Error& error) {
        EXPECT_EQ(error, Error::incompleteTranscription(2, 5, Error(Kind::rateLimited)));
        EXPECT_EQ(error.errorDescription(),
                  "Transcription stopped after 2 of 5 parts. No complete transcript was returned. "
                  "The transcription API is busy or out of quota. Try again later.");
    }
    EXPECT_EQ(rig.seen->progress, (std::vector<Progress>{{0, 5}, {1, 5}, {2, 5}}));
    EXPECT_EQ(service.count(), 3U) << "nothing is sent after the failed part";
    EXPECT_TRUE(log.contains("speech", "Online transcription stopped after 2 of 5 parts"));
    EXPECT_FALSE(std::filesystem::exists(*upload.temporaryDirectory));
}

TEST(OnlineAudioUpload, PartsGoIntoAPrivateFolderOfTheirOwn) {
    const OnlineAudioUpload first{{}, OnlineAudioUpload::makeTemporaryDirectory()};
    const OnlineAudioUpload second{{}, OnlineAudioUpload::makeTemporaryDirectory()};
    EXPECT_NE(first.temporaryDirectory, second.temporaryDirectory);
    for (const auto& upload : {first, second}) {
        const auto& folder = *upload.temporaryDirectory;
        EXPECT_EQ(folder.parent_path(), AppPaths::temporary());
        EXPECT_TRUE(folder.filename().string().starts_with("OrluneOnline-"));
        EXPECT_EQ(folder.filename().string().size(), 13U + 36U);
        EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
        EXPECT_EQ(std::filesystem::status(folder.parent_path()).permissions(),
                  std::filesystem::perms::owner_all);
        upload.removeTemporaryDirectory();
        EXPECT_FALSE(std::filesystem::exists(folder));
    }
    const OnlineAudioUpload unchanged{{"/recording.m4a"}, std::nullopt};
    unchanged.removeTemporaryDirectory();
}

TEST(OnlineAudioTranscriber, TheOnlyPartFailingGivesItsOwnError) {
    FakeTranscriptionService service({{401, "{}", {}}});
    Rig rig(openAIConfiguration(service.url("/v1")), std::make_shared<LoopbackTransport>(service));
    rig.plan(partsUpload(1));
    EXPECT_EQ(kindOf([&] { runBlocking(rig.transcriber.transcribe("/r.m4a", "", {})); }),
              Kind::authentication);
}

TEST(OnlineAudioTranscriber, AFileThatFitsIsSentAsItIs) {
    const TempDirectory folder;
    const auto m4a = folder.path() / "take.M4A";
    makeAudio(m4a, "sine=f=440:r=16000", 3);
    FakeTranscriptionService service({says("a tone")});
    Rig rig(openAIConfiguration(service.url("/v1")), std::make_shared<PrivateHTTPTransport>());
    EXPECT_EQ(runBlocking(rig.transcriber.transcribe(m4a, "en", {})), "a tone");
    EXPECT_EQ(rig.seen->progress, (std::vector<Progress>{{0, 1}, {1, 1}}));
    ASSERT_EQ(service.count(), 1U);
    const auto file = service.uploads()[0].parts.at("file");
    EXPECT_EQ(file.filename, "recording.m4a");
    EXPECT_EQ(file.contentType, "audio/mp4");
    EXPECT_TRUE(file.content == fileText(m4a)) << "sent as it is";
}

TEST(OnlineAudioTranscriber, TenMinutesFitOneRequestAndHalfASecondMoreNeedsTwo) {
    const TempDirectory folder;
    FakeTranscriptionService service({says("part")});
    Rig rig(openAIConfiguration(service.url("/v1")), std::make_shared<LoopbackTransport>(service));
    const auto exact = folder.path() / "exact.wav";
    writeSilentWav(exact, 600);
    EXPECT_EQ(runBlocking(rig.transcriber.transcribe(exact, "", {})), "part");
    ASSERT_EQ(service.count(), 1U);
    EXPECT_TRUE(service.uploads()[0].parts.at("file").content == fileText(exact));

    const auto longer = folder.path() / "longer.wav";
    writeSilentWav(longer, 600.5);
    EXPECT_EQ(runBlocking(rig.transcriber.transcribe(longer, "", {})), "part part");
    const auto uploads = service.uploads();
    ASSERT_EQ(uploads.size(), 3U);
    const std::size_t first = uploads[1].parts.at("file").content.size() - 44;
    const std::size_t second = uploads[2].parts.at("file").content.size() - 44;
    EXPECT_LE(first, 19'200'000U);
    EXPECT_EQ(first + second, 600.5 * 32000) << "every sample sent once";
}

TEST(OnlineAudioTranscriber, AzureMAIAlwaysConvertsM4A) {
    const TempDirectory folder;
    const auto m4a = folder.path() / "short.m4a";
    makeAudio(m4a, "sine=f=440:r=16000", 1);
    FakeTranscriptionService service({{200, R"({"combinedPhrases":[{"text":"tone"}]})", {}}});
    Rig rig(maiConfiguration(), std::make_shared<LoopbackTransport>(service));
    EXPECT_EQ(runBlocking(rig.transcriber.transcribe(m4a, "en-US", {})), "tone");
    ASSERT_EQ(service.count(), 1U);
    const auto audio = service.uploads()[0].parts.at("audio");
    EXPECT_EQ(audio.filename, "recording.wav");
    EXPECT_EQ(audio.contentType, "audio/wav");
    EXPECT_TRUE(audio.content.starts_with("RIFF"));
}

TEST(OnlineAudioTranscriber, LongerThanAnHourIsRefusedBeforeAnyUpload) {
    const TempDirectory folder;
    const auto longer = folder.path() / "longer.flac";
    makeAudio(longer, "anullsrc=r=16000:cl=mono", 3601);
    FakeTranscriptionService service;
    Rig rig(openAIConfiguration(service.url("/v1")), std::make_shared<PrivateHTTPTransport>());
    EXPECT_EQ(kindOf([&] { runBlocking(rig.transcriber.transcribe(longer, "", {})); }),
              Kind::audioTooLong);
    EXPECT_EQ(service.count(), 0U);
    EXPECT_EQ(rig.transcriber.maximumDuration, 3600);
    const OnlineAudioTranscriber recording = runBlocking(rig.transcriber.resolvingCredential(true));
    EXPECT_EQ(recording.maximumDuration, 3605) << "a live take stopped at its limit still fits";
    EXPECT_EQ(runBlocking(rig.transcriber.resolvingCredential(false)).maximumDuration, 3600);
}

TEST(OnlineAudioTranscriber, KeysAreCheckedBeforeAnythingIsReadOrSent) {
    FakeTranscriptionService service;
    struct Case {
        std::string key;
        Kind kind;
    };
    for (const Case& c : std::vector<Case>{{"sk-test\n", Kind::invalidCredential},
                                           {"sk test", Kind::invalidCredential},
                                           {"sk\u00A0test", Kind::invalidCredential},
                                           {"sk-test\u2028", Kind::invalidCredential},
                                           {"", Kind::missingCredential}}) {
        Rig rig(openAIConfiguration(service.url("/v1")), std::make_shared<PrivateHTTPTransport>(),
                c.key);
        rig.plan(partsUpload(1));
        EXPECT_EQ(kindOf([&] { runBlocking(rig.transcriber.transcribe("/r.m4a", "", {})); }),
                  c.kind);
        EXPECT_EQ(kindOf([&] { runBlocking(rig.transcriber.resolvingCredential(true)); }), c.kind);
        EXPECT_EQ(kindOf([&] {
                      runBlocking(rig.transcriber.upload({{1}, "wav", "audio/wav"}, "", {}));
                  }),
                  c.kind);
        EXPECT_EQ(rig.seen->prepared, 0) << "no file was read";
    }
    EXPECT_EQ(service.count(), 0U);
    EXPECT_NO_THROW(OnlineAudioTranscriber::validateKey("sk-proj_AbC123-._~"));
}

TEST(OnlineAudioTranscriber, TheCredentialReadersOwnErrorReachesTheCaller) {
    FakeTranscriptionService service;
    Rig rig(openAIConfiguration(service.url("/v1")), std::make_shared<PrivateHTTPTransport>());
    rig.transcriber.credential = [seen = rig.seen] { return failingKey(seen); };
    EXPECT_THROW(runBlocking(rig.transcriber.transcribe("/r.m4a", "", {})), std::runtime_error);
    EXPECT_THROW(runBlocking(rig.transcriber.resolvingCredential(true)), std::runtime_error);
    // A single upload translates everything it meets.
    EXPECT_EQ(kindOf([&] {
                  runBlocking(rig.transcriber.upload({{1}, "wav", "audio/wav"}, "", {}));
              }),
              Kind::network);
}

TEST(OnlineAudioTranscriber, AnInvalidConfigurationReadsNoKey) {
    Rig rig(openAIConfiguration("ftp://example.com"), std::make_shared<PrivateHTTPTransport>());
    rig.plan(partsUpload(1));
    EXPECT_EQ(kindOf([&] { runBlocking(rig.transcriber.transcribe("/r.m4a", "", {})); }),
              Kind::invalidConfiguration);
    EXPECT_EQ(rig.seen->keyReads, 0);
}

TEST(OnlineAudioTranscriber, StatusesFromTheServiceBecomeErrors) {
    const std::vector<std::pair<Reply, Kind>> cases{
        {{302, "{}", "https://elsewhere.example.com/v1"}, Kind::redirectRefused},
        {{401, "{}", {}}, Kind::authentication},
        {{403, "{}", {}}, Kind::authentication},
        {{408, "{}", {}}, Kind::timedOut},
        {{413, "{}", {}}, Kind::audioTooLarge},
        {{418, "{}", {}}, Kind::rejectedRequest},
        {{429, "{}", {}}, Kind::rateLimited},
        {{500, "{}", {}}, Kind::serverFailure},
        {{504, "{}", {}}, Kind::timedOut},
        {{200, R"({"words":"x"})", {}}, Kind::invalidResponse},
    };
    for (const auto& [reply, kind] : cases) {
        FakeTranscriptionService service({reply});
        Rig rig(openAIConfiguration(service.url("/v1")), std::make_shared<PrivateHTTPTransport>());
        EXPECT_EQ(kindOf([&] {
                      runBlocking(rig.transcriber.upload({{1}, "wav", "audio/wav"}, "", {}));
                  }),
                  kind)
            << reply.status;
        EXPECT_EQ(service.count(), 1U) << "sent once, nothing followed or retried";
    }
}

// A transport that answers every request with a scripted outcome.
class ScriptedTransport final : public HTTPTransport {
public:
    explicit ScriptedTransport(std::function<Result(const URLRequest&)> answer)
        : answer_(std::move(answer)) {}
    Task<Result> data(URLRequest request) override { return respond(answer_, std::move(request)); }

private:
    static Task<Result> respond(std::function<Result(const URLRequest&)> answer,
                                URLRequest request) {
        co_return answer(request);
    }
    std::function<Result(const URLRequest&)> answer_;
};

TEST(OnlineAudioTranscriber, TransportOutcomesBecomeTranscriptionErrors) {
    const auto ok = [](std::string url) {
        return [url](const URLRequest& request) {
            const std::string body = R"({"text":"x"})";
            return HTTPTransport::Result{{body.begin(), body.end()},
                                         {url.empty() ? request.url : *URL::parse(url), 200, {}}};
        };
    };
    const auto failing = [](auto error) {
        return [error](const URLRequest&) -> HTTPTransport::Result { throw error; };
    };
    struct Case {
        std::string name;
        std::function<HTTPTransport::Result(const URLRequest&)> answer;
        std::optional<Kind> kind; // none: Cancelled
    };
    const std::vector<Case> cases{
        {"answer from elsewhere", ok("https://api.example.com/v2/audio/transcriptions"),
         Kind::redirectRefused},
        {"time-out", failing(URLError(URLError::Code::timedOut)), Kind::timedOut},
        {"offline", failing(URLError(URLError::Code::notConnectedToInternet)), Kind::network},
        {"refused connection", failing(URLError(URLError::Code::cannotConnectToHost)),
         Kind::network},
        {"answer cut off", failing(URLError(URLError::Code::dataLengthExceedsMaximum)),
         Kind::invalidResponse},
        {"cancelled code", failing(URLError(URLError::Code::cancelled)), std::nullopt},
        {"something else", failing(std::runtime_error("boom")), Kind::network},
        {"not HTTP",
         [](const URLRequest& r) {
             return HTTPTransport::Result{{}, {r.url, 0, {}}};
         },
         Kind::invalidResponse},
    };
    for (const Case& c : cases) {
        const auto transcriber =
            OnlineAudioTranscriber::withKey(openAIConfiguration("https://api.example.com/v1"), "k",
                                            std::make_shared<ScriptedTransport>(c.answer));
        const auto send = [&] {
            runBlocking(transcriber.upload({{1}, "wav", "audio/wav"}, "", {}));
        };
        if (c.kind) {
            EXPECT_EQ(kindOf(send), *c.kind) << c.name;
        } else {
            EXPECT_THROW(send(), Cancelled) << c.name;
        }
    }
    const auto fine =
        OnlineAudioTranscriber::withKey(openAIConfiguration("https://api.example.com/v1"), "k",
                                        std::make_shared<ScriptedTransport>(ok("")));
    EXPECT_EQ(runBlocking(fine.upload({{1}, "wav", "audio/wav"}, "", {})), "x");
}

// A real time-out: the service takes the upload and never answers.
TEST(OnlineAudioTranscriber, AServiceThatNeverAnswersTimesOut) {
    FakeTranscriptionService service;
    service.hold();
    auto configuration = openAIConfiguration(service.url("/v1"));
    configuration.timeoutSeconds = 5;
    Rig rig(configuration, std::make_shared<PrivateHTTPTransport>());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(kindOf([&] {
                  runBlocking(rig.transcriber.upload({{1}, "wav", "audio/wav"}, "", {}));
              }),
              Kind::timedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

TEST(OnlineAudioTranscriber, CancellingAnUploadInFlight) {
    FakeTranscriptionService service;
    service.hold();
    Rig rig(openAIConfiguration(service.url("/v1")), std::make_shared<LoopbackTransport>(service));
    const OnlineAudioUpload upload = partsUpload(2);
    rig.plan(upload);
    RunLoopExecutor loop;
    Handle<std::string> handle = spawn(loop, rig.transcriber.transcribe("/r.m4a", "", {}));
    testsupport::runLoopUntil(loop, [&] { return service.held() == 1; });
    handle.cancel();
    loop.runUntil([&] { return handle.done(); });
    EXPECT_THROW(handle.take(), Cancelled);
    EXPECT_FALSE(std::filesystem::exists(*upload.temporaryDirectory));
    EXPECT_EQ(service.count(), 1U);
}

std::set<std::filesystem::path> partFolders() {
    std::set<std::filesystem::path> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(AppPaths::temporary(), ignored)) {
        if (entry.path().filename().string().starts_with(OnlineAudioUpload::kFolderPrefix)) {
            found.insert(entry.path());
        }
    }
    return found;
}

TEST(OnlineAudioTranscriber, CancellingTheConversionLeavesNoPartsBehind) {
    const TempDirectory folder;
    const auto recording = folder.path() / "long.flac";
    makeAudio(recording, "sine=f=300:r=16000", 3000);
    const auto before = partFolders();
    FakeTranscriptionService service;
    Rig rig(openAIConfiguration(service.url("/v1")), std::make_shared<PrivateHTTPTransport>());
    RunLoopExecutor loop;
    Handle<std::string> handle = spawn(loop, rig.transcriber.transcribe(recording, "", {}));
    // Wait for the conversion to have written its first part.
    testsupport::runLoopUntil(loop, [&] {
        for (const auto& made : partFolders()) {
            if (!before.contains(made) && std::filesystem::exists(made / "0.wav")) {
                return true;
            }
        }
        return handle.done();
    });
    handle.cancel();
    loop.runUntil([&] { return handle.done(); });
    EXPECT_THROW(handle.take(), Cancelled);
    EXPECT_EQ(partFolders(), before);
    EXPECT_EQ(service.count(), 0U);
}

} // namespace
} // namespace orlune
