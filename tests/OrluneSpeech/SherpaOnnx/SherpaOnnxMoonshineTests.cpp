// Moonshine where libmoonshine.so is absent: the engine's own manager and transcribers over the
// stand-in library that answers its calls with the real speech runtime's Moonshine
// configuration, on the tiny model laid out as that configuration reads it. A file and a live
// take from the private sound server's pipe source end with the model's text; the download
// pins what the hub answers, as the runtime's other exports do; a damaged or wrong model ends in
// Moonshine's reason, never a crash.

#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Base/Sha256.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Capture/StreamingAudioCapture.hpp"
#include "OrluneSpeech/Models/ModelDownloader.hpp"
#include "OrluneSpeech/Moonshine/MoonshineAudioTranscriber.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelManager.hpp"
#include "OrluneSpeech/Moonshine/MoonshineSpeechTranscriber.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxMoonshineLibrary.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxMoonshineModelSource.hpp"
#include "tests/OrluneSpeech/SherpaOnnx/SherpaOnnxLiveTake.hpp"
#include "tests/OrluneSpeech/SherpaOnnx/SherpaOnnxTestLoop.hpp"
#include "tests/Support/Audio/PulseTestServer.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Net/LoopbackHTTPServer.hpp"
#include "tests/Support/SherpaOnnx/TinySpeechModels.hpp"
#include "tests/Support/Speech/TranscriptOutcome.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Status = ModelAvailability::Status;
using sherpatest::await;
using sherpatest::failureOf;
using testsupport::SpeechFixtures;
using testsupport::TinySpeechModels;

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Moonshine's refusal as the user reads it.
std::string refusal(const std::string& cause) {
    return "Speech recognition is unavailable: " + cause +
           ". Download Moonshine again in Settings.";
}

// The tiny Moonshine model under the export's repository, as the hub serves it: the commit it
// resolved and each file's SHA-256 as its ETag.
class TinyMoonshineHub {
public:
    TinyMoonshineHub()
        : server_([this](httplib::Server& server) {
            server.Get("/" + TinySpeechModels::moonshineAt("").repository +
                           R"(/resolve/([^/]+)/([^/]+))",
                       [this](const httplib::Request& request, httplib::Response& response) {
                           const std::string name = request.matches[2];
                           {
                               std::lock_guard guard(lock_);
                               requested_.push_back(name);
                           }
                           const fs::path file = TinySpeechModels::moonshine() / name;
                           if (!fs::exists(file)) {
                               response.status = 404;
                               return;
                           }
                           const std::string bytes = bytesOf(file);
                           response.set_header("ETag", "\"" + sha256Hex(bytes) + "\"");
                           response.set_header("X-Repo-Commit",
                                               "0123456789abcdef0123456789abcdef01234567");
                           response.set_content(bytes, "application/octet-stream");
                       });
        }) {}

    std::string host() const { return server_.url(""); }
    std::vector<std::string> requested() const {
        std::lock_guard guard(lock_);
        return requested_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> requested_;
    testsupport::LoopbackHTTPServer server_;
};

class SherpaOnnxMoonshineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        audio_ = SpeechFixtures::scratchFolder("moonshine-sherpa-audio");
        sherpatest::writeTestAudio(audio_);
    }
    static void TearDownTestSuite() { fs::remove_all(audio_); }

    std::shared_ptr<MoonshineModelManager> manager(const std::string& host = "https://localhost") {
        SherpaOnnxMoonshineLibrary::Parts library;
        library.runtime = TinySpeechModels::openRuntime().runtime;
        SherpaOnnxMoonshineModelSource::Parts source;
        source.exported = TinySpeechModels::moonshineAt(host);
        ModelDownloader::Options options;
        options.allowLoopbackPlainHTTPForTesting = true;
        source.downloader = std::make_shared<ModelDownloader>(options);
        MoonshineModelManager::Parts parts;
        parts.directory = folder_;
        parts.library = std::make_shared<SherpaOnnxMoonshineLibrary>(std::move(library));
        parts.source = std::make_shared<SherpaOnnxMoonshineModelSource>(std::move(source));
        parts.executor = &workers_;
        models_ = MoonshineModelManager::make(std::move(parts));
        return models_;
    }

    // The failure's text, or "" once prepared; the statuses it reported into `statuses`.
    std::string prepare(bool consented = false, std::vector<Status>* statuses = nullptr) {
        auto seen = std::make_shared<std::vector<Status>>();
        auto lock = std::make_shared<std::mutex>();
        const std::string failure =
            failureOf(loop_, models_->prepare({consented, consented}, [seen, lock](Status status) {
                std::lock_guard guard(*lock);
                seen->push_back(std::move(status));
            }));
        if (statuses != nullptr) {
            std::lock_guard guard(*lock);
            *statuses = *seen;
        }
        return failure;
    }

    std::string transcribeFile(const fs::path& file) {
        MoonshineAudioTranscriber files(models_);
        return sherpatest::transcribeFile(loop_, files, file);
    }

    static inline fs::path audio_;
    RunLoopExecutor loop_;
    ThreadPool workers_{2};
    testsupport::TempDirectory data_{"sherpa-moonshine"};
    fs::path folder_ = data_.path() / "moonshine-base-en-int8";
    std::shared_ptr<MoonshineModelManager> models_;
};

TEST_F(SherpaOnnxMoonshineTest, AnImportedFileEndsWithTheTinyModelsText) {
    TinySpeechModels::installMoonshine(folder_);
    manager();
    ASSERT_EQ(prepare(), "");
    EXPECT_TRUE(models_->isLoaded());
    const std::string word = TinySpeechModels::kSpokenText;
    EXPECT_EQ(transcribeFile(audio_ / "speech.wav"), word);
    // A long file is decoded in segments, one line each.
    EXPECT_EQ(transcribeFile(audio_ / "long.wav"), word + " " + word + " " + word);
    EXPECT_EQ(transcribeFile(audio_ / "silence.wav"),
              "error: " +
                  userFacingDescription(std::make_exception_ptr(OrluneError::noSpeechDetected())));
}

TEST_F(SherpaOnnxMoonshineTest, TheDownloadWithConsentPinsWhatTheHubAnswersAndThenRuns) {
    const TinyMoonshineHub hub;
    manager(hub.host());
    // Without consent nothing is fetched.
    std::vector<Status> statuses;
    EXPECT_EQ(prepare(false, &statuses), "");
    EXPECT_EQ(statuses, std::vector<Status>{Status::notDownloaded()});
    EXPECT_TRUE(hub.requested().empty());
    EXPECT_EQ(failureOf(loop_, models_->beginLease()),
              "Speech recognition is unavailable: Download and prepare Moonshine in Settings "
              "first.");

    ASSERT_EQ(prepare(true, &statuses), "");
    EXPECT_EQ(hub.requested(), TinySpeechModels::moonshineAt("").files);
    EXPECT_EQ(statuses.back(), Status::ready());
    // Pinned: the folder now passes the check a later launch makes before it loads.
    EXPECT_NO_THROW(
        SherpaOnnxMoonshineModelSource({TinySpeechModels::moonshineAt(hub.host()), {}, {}})
            .verify(folder_));
    EXPECT_EQ(transcribeFile(audio_ / "speech.wav"), TinySpeechModels::kSpokenText);
    EXPECT_EQ(models_->downloadSizeText(), "290 MB");
}

TEST_F(SherpaOnnxMoonshineTest, ADamagedOrWrongModelEndsInMoonshinesReasonNeverACrash) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> damage;
        std::string reason;
    };
    const auto pinned = [](const fs::path& from, const char* name) {
        return [from, name](const fs::path& f) {
            fs::copy_file(from, f / name, fs::copy_options::overwrite_existing);
            TinySpeechModels::pin(f, TinySpeechModels::moonshineAt("https://localhost"));
        };
    };
    const Case cases[] = {
        {"a byte changed after the download",
         [](const fs::path& f) {
             std::fstream file(f / "cached_decode.int8.onnx", std::ios::in | std::ios::out);
             file.seekp(20);
             file.put('\x7f');
         },
         refusal("Damaged model file: cached_decode.int8.onnx")},
        {"a file missing", [](const fs::path& f) { fs::remove(f / "preprocess.onnx"); },
         refusal("Damaged model file: preprocess.onnx")},
        {"no marker", [](const fs::path& f) { fs::remove(f / ".verified"); },
         refusal("Incomplete model")},
        {"a transducer's encoder as the encoder, pinned as if downloaded",
         pinned(TinySpeechModels::transducer() / "encoder.int8.onnx", "encode.int8.onnx"),
         refusal("Damaged model file: encode.int8.onnx")},
        // Only the runtime can tell; its error comes back through the binding.
        {"a graph the runtime cannot build, pinned as if downloaded",
         pinned(TinySpeechModels::brokenPreprocessor(), "preprocess.onnx"),
         "The model could not be loaded. Download Moonshine again in Settings."},
    };
    for (const Case& c : cases) {
        fs::remove_all(folder_);
        TinySpeechModels::installMoonshine(folder_);
        c.damage(folder_);
        manager();
        // Without the user's request a folder that is there is not replaced.
        EXPECT_EQ(prepare(false), c.reason) << c.name;
        EXPECT_FALSE(models_->isLoaded()) << c.name;
    }
}

TEST_F(SherpaOnnxMoonshineTest, ALiveTakeFromThePipeSourceEndsWithTheModelsText) {
    const auto server = testsupport::PulseTestServer::fromEnvironment();
    ORLUNE_REQUIRE_PULSE(server);
    TinySpeechModels::installMoonshine(folder_);
    manager();
    ASSERT_EQ(prepare(), "");
    const fs::path raw = server->makeSpeech("Write this down for me, please.", 3.0, audio_);

    sherpatest::PipeTake take;
    MoonshineSpeechTranscriber::Parts parts;
    parts.models = models_;
    parts.requestMicrophone = sherpatest::granted;
    parts.executor = &workers_;
    parts.makeCapture = take.capture();
    const auto transcriber = MoonshineSpeechTranscriber::make(std::move(parts));
    const testsupport::TranscriptOutcome outcome =
        take.run(loop_, *server, raw, *transcriber, [&] { return transcriber->isActive(); });

    EXPECT_FALSE(outcome.error) << userFacingDescription(outcome.error);
    ASSERT_FALSE(outcome.events.empty());
    EXPECT_EQ(outcome.events.back(), TranscriptEvent::finalized(TinySpeechModels::kSpokenText));
    EXPECT_EQ(transcriber->engine(), TranscriptionEngine::moonshine);
    // The open segment was decoded while the take ran: the partial text came first.
    EXPECT_NE(std::find(outcome.events.begin(), outcome.events.end(),
                        TranscriptEvent::volatile_(TinySpeechModels::kSpokenText)),
              outcome.events.end());
}

} // namespace
} // namespace orlune
