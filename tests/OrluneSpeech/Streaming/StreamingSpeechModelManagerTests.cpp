// The streaming model manager over the scripted recognizer: joined preparations, the order of
// states, consent, the check before loading, damaged-model repair, the lease and unloading.

#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Errors/OrluneError.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelFiles.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelManager.hpp"
#include "OrluneSpeech/Streaming/UnavailableStreamingRecognizerKit.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Speech/FakeStreamingRecognizer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

namespace orlune {
namespace {

using Manager = StreamingSpeechModelManager;
using State = Manager::State;
using testsupport::FakeStreamingRecognizerKit;
using testsupport::StreamingRecognizerScript;

std::string reasonOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const OrluneError& e) {
        return e.payload();
    } catch (const Cancelled&) {
        return "<cancelled>";
    } catch (const std::exception& e) {
        return e.what();
    }
}

template <class T>
std::string failureOf(const Handle<T>& handle) {
    EXPECT_TRUE(handle.done());
    try {
        handle.get();
    } catch (...) {
        return reasonOf(std::current_exception());
    }
    return "<no failure>";
}

Task<std::string> heldBody(std::shared_ptr<CompletionSource<void>> gate, std::string answer,
                           Manager::Recognizer) {
    co_await gate->completion();
    co_return answer;
}

Task<std::string> failingBody(Manager::Recognizer) {
    throw std::runtime_error("body failed");
    co_return std::string();
}

class StreamingSpeechModelManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        script_->files = requiredFiles(StreamingSpeechModel::parakeet);
        manager_ = makeManager();
    }
    void TearDown() override { executor_.runUntilIdle(); }

    std::shared_ptr<Manager>
    makeManager(std::optional<StreamingSpeechModelManifest> manifest = {}) {
        return Manager::make({StreamingSpeechModel::parakeet, kit_, &files_, std::move(manifest)});
    }

    std::filesystem::path folder() const {
        return *files_.modelDirectory(StreamingSpeechModel::parakeet);
    }

    // Puts the model's files on disk, as a finished download leaves them.
    void installModel() {
        for (const std::string& name : script_->files) {
            const auto path = folder() / name;
            if (name.ends_with(".mlmodelc")) {
                std::filesystem::create_directories(path);
                std::ofstream(path / "weights.bin") << "weights";
            } else {
                std::filesystem::create_directories(path.parent_path());
                std::ofstream(path) << "{}";
            }
        }
    }

    Handle<Manager::Recognizer> prepare(bool allowDownload, std::vector<std::string>* states,
                                        const std::shared_ptr<Manager>& manager = nullptr) {
        Manager::StateHandler onState;
        if (states != nullptr) {
            onState = [states](const State& s) { states->push_back(Manager::describe(s)); };
        }
        return spawn(executor_,
                     (manager ? manager : manager_)
                         ->prepare(Manager::PrepareOptions{allowDownload}, std::move(onState)));
    }

    Handle<Manager::Recognizer> loaded() {
        Handle<Manager::Recognizer> handle = prepare(true, nullptr);
        executor_.runUntilIdle();
        EXPECT_TRUE(handle.done());
        return handle;
    }

    ManualExecutor executor_;
    testsupport::TempDirectory data_{"streaming-models"};
    StreamingSpeechModelFiles files_{[path = data_.path()] { return path; }};
    std::shared_ptr<StreamingRecognizerScript> script_ =
        std::make_shared<StreamingRecognizerScript>();
    std::shared_ptr<FakeStreamingRecognizerKit> kit_ =
        std::make_shared<FakeStreamingRecognizerKit>(script_);
    std::shared_ptr<Manager> manager_;
};

TEST_F(StreamingSpeechModelManagerTest, OverlappingPreparesJoinOneDownloadAndSeeEveryState) {
    script_->loadGate.emplace();
    std::vector<std::string> first;
    std::vector<std::string> second;
    Handle<Manager::Recognizer> a = prepare(true, &first);
    Handle<Manager::Recognizer> b = prepare(true, &second);
    executor_.runUntilIdle();
    EXPECT_FALSE(a.done());
    EXPECT_EQ(first, (std::vector<std::string>{"idle", "downloading(nil)"}));
    EXPECT_EQ(manager_->state(), State::downloading(std::nullopt));

    script_->loadGate->resolve();
    executor_.runUntilIdle();
    ASSERT_TRUE(a.done() && b.done());
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a.get(), manager_->currentRecognizer());
    EXPECT_EQ(script_->recognizersMade, 1);
    EXPECT_EQ(script_->count("download"), 1);
    const std::vector<std::string> expected{"idle",
                                            "downloading(nil)",
                                            "downloading(nil)",
                                            "downloading(0.5)",
                                            "downloading(1)",
                                            "loading",
                                            "ready"};
    EXPECT_EQ(first, expected);
    // The second joined before the preparation began, so it saw the same states.
    EXPECT_EQ(second, expected);
    EXPECT_EQ(manager_->state(), State::ready());
    EXPECT_EQ(manager_->observerCount(), 0U);
    EXPECT_TRUE(files_.isDownloaded(StreamingSpeechModel::parakeet));

    // A loaded model only reports ready, once, and keeps no observer.
    std::vector<std::string> third;
    Handle<Manager::Recognizer> c = prepare(false, &third);
    executor_.runUntilIdle();
    EXPECT_EQ(c.get(), a.get());
    EXPECT_EQ(third, (std::vector<std::string>{"ready"}));
    EXPECT_EQ(manager_->observerCount(), 0U);
    EXPECT_EQ(script_->recognizersMade, 1);
}

TEST_F(StreamingSpeechModelManagerTest, NothingDownloadsWithoutConsent) {
    std::vector<std::string> states;
    Handle<Manager::Recognizer> refused = prepare(false, &states);
    executor_.runUntilIdle();
    EXPECT_EQ(failureOf(refused),
              "Parakeet Unified (NVIDIA) is not downloaded yet. Download it in Settings.");
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(manager_->state(), State::idle());
    EXPECT_EQ(script_->recognizersMade, 0);

    // A model on disk loads without consent: nothing needs fetching.
    installModel();
    files_.invalidateDownloadCache(StreamingSpeechModel::parakeet);
    Handle<Manager::Recognizer> loadedFromDisk = prepare(false, &states);
    executor_.runUntilIdle();
    EXPECT_TRUE(loadedFromDisk.get());
    EXPECT_EQ(states, (std::vector<std::string>{"idle", "loading", "ready"}));
    EXPECT_EQ(script_->count("download"), 0);
}

struct RepairCase {
    const char* name;
    std::string firstError;
    bool allowDownload;
    bool repaired;
};

TEST_F(StreamingSpeechModelManagerTest, ALoadThatNamesMissingFilesIsRepairedOnceWithConsent) {
    const std::vector<RepairCase> cases{
        {"no such file, any case", "Model load: NO SUCH FILE or directory", true, true},
        {"typographic apostrophe", "The file \u201Cjoint\u201D couldn\u2019t be opened.", true,
         true},
        {"compiled model", "Failed to compile MLModel", true, true},
        {"invalid artifact", "INVALID ARTIFACT in bundle", true, true},
        {"a lost network", "The network connection was lost.", true, false},
        {"no consent", "tokenizer.json not found", false, false},
    };
    for (const RepairCase& c : cases) {
        SCOPED_TRACE(c.name);
        script_->calls.clear();
        installModel();
        files_.invalidateDownloadCache(StreamingSpeechModel::parakeet);
        script_->loadFailures = {std::make_exception_ptr(std::runtime_error(c.firstError)),
                                 std::make_exception_ptr(std::runtime_error("second failure"))};
        const auto manager = makeManager();
        std::vector<std::string> states;
        Handle<Manager::Recognizer> handle = prepare(c.allowDownload, &states, manager);
        executor_.runUntilIdle();
        if (c.repaired) {
            EXPECT_EQ(failureOf(handle), "second failure");
            EXPECT_EQ(states, (std::vector<std::string>{"idle", "loading", "downloading(nil)",
                                                        "failed(second failure)"}));
            EXPECT_EQ(script_->count("load"), 2);
            // The damaged folder went before the second attempt.
            EXPECT_FALSE(std::filesystem::exists(folder()));
        } else {
            EXPECT_EQ(failureOf(handle), c.firstError);
            EXPECT_EQ(states, (std::vector<std::string>{"idle", "loading",
                                                        "failed(" + c.firstError + ")"}));
            EXPECT_EQ(script_->count("load"), 1);
            EXPECT_TRUE(std::filesystem::exists(folder()));
        }
        EXPECT_EQ(manager->state().kind(), State::Kind::failed);
        EXPECT_FALSE(manager->currentRecognizer());
        script_->loadFailures.clear();
    }
}

TEST_F(StreamingSpeechModelManagerTest, AFolderThatFailsItsManifestIsNeverLoaded) {
    installModel();
    // A model file replaced by a link to something else on the disk.
    const auto vocab = folder() / "tokens.txt";
    std::filesystem::remove(vocab);
    std::ofstream(data_.path() / "elsewhere.json") << "{}";
    std::filesystem::create_symlink(data_.path() / "elsewhere.json", vocab);
    files_.invalidateDownloadCache(StreamingSpeechModel::parakeet);

    // Without consent the check's refusal stands.
    std::vector<std::string> states;
    Handle<Manager::Recognizer> refused = prepare(false, &states);
    executor_.runUntilIdle();
    EXPECT_EQ(failureOf(refused),
              "Parakeet Unified (NVIDIA) model files are missing or damaged: tokens.txt.");
    EXPECT_FALSE(manager_->currentRecognizer());
    EXPECT_TRUE(std::filesystem::is_symlink(vocab));

    // With consent the folder is replaced by a fresh download, which passes.
    Handle<Manager::Recognizer> repaired = prepare(true, nullptr);
    executor_.runUntilIdle();
    EXPECT_TRUE(repaired.get());
    EXPECT_FALSE(std::filesystem::is_symlink(vocab));
    EXPECT_TRUE(std::filesystem::exists(data_.path() / "elsewhere.json"));
    EXPECT_EQ(script_->count("download"), 1);
}

TEST_F(StreamingSpeechModelManagerTest, PinnedSizesAndDigestsAreChecked) {
    installModel();
    StreamingSpeechModelManifest manifest =
        StreamingSpeechModelManifest::standard(StreamingSpeechModel::parakeet);
    for (auto& entry : manifest.entries) {
        if (entry.name == "tokens.txt") {
            entry.size = 2;
            // SHA-256 of "{}".
            entry.sha256 = "44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a";
        }
    }
    EXPECT_NO_THROW(manifest.verify(StreamingSpeechModel::parakeet, folder()));
    std::ofstream(folder() / "tokens.txt") << "{]";
    EXPECT_THROW(manifest.verify(StreamingSpeechModel::parakeet, folder()), OrluneError);
    std::ofstream(folder() / "tokens.txt") << "{ }";
    EXPECT_THROW(manifest.verify(StreamingSpeechModel::parakeet, folder()), OrluneError);
    std::ofstream(folder() / "tokens.txt") << "{}";
    EXPECT_NO_THROW(manifest.verify(StreamingSpeechModel::parakeet, folder()));
    // A compiled-model folder entry: an empty one is no model.
    manifest.entries.push_back({"compiled.mlmodelc", true, std::nullopt, std::nullopt});
    std::filesystem::create_directories(folder() / "compiled.mlmodelc");
    EXPECT_THROW(manifest.verify(StreamingSpeechModel::parakeet, folder()), OrluneError);
    std::ofstream(folder() / "compiled.mlmodelc" / "weights.bin") << "weights";
    EXPECT_NO_THROW(manifest.verify(StreamingSpeechModel::parakeet, folder()));
}

// Installed means able to serve without a download: loaded, or a folder that passes the same
// manifest a load is checked against (a link, a missing file or a wrong pinned size does not).
TEST_F(StreamingSpeechModelManagerTest, InstalledIsAFolderThatPassesItsManifestOrALoadedModel) {
    EXPECT_FALSE(manager_->isInstalled());
    installModel();
    EXPECT_TRUE(manager_->isInstalled());

    StreamingSpeechModelManifest pinned =
        StreamingSpeechModelManifest::standard(StreamingSpeechModel::parakeet);
    for (auto& entry : pinned.entries) {
        if (entry.name == "tokens.txt") {
            entry.size = 1'000'000;
        }
    }
    EXPECT_FALSE(makeManager(pinned)->isInstalled());

    const auto vocab = folder() / "tokens.txt";
    std::filesystem::remove(vocab);
    EXPECT_FALSE(manager_->isInstalled());
    std::ofstream(data_.path() / "elsewhere.json") << "{}";
    std::filesystem::create_symlink(data_.path() / "elsewhere.json", vocab);
    EXPECT_FALSE(manager_->isInstalled());
    EXPECT_EQ(script_->count("download"), 0);

    std::filesystem::remove(vocab);
    std::ofstream(vocab) << "{}";
    files_.invalidateDownloadCache(StreamingSpeechModel::parakeet);
    ASSERT_TRUE(loaded().get());
    std::filesystem::remove_all(folder());
    EXPECT_TRUE(manager_->isInstalled());
}

TEST_F(StreamingSpeechModelManagerTest, ALongFailureTextIsCut) {
    script_->loadFailures = {std::make_exception_ptr(std::runtime_error(std::string(200, 'x')))};
    Handle<Manager::Recognizer> handle = prepare(true, nullptr);
    executor_.runUntilIdle();
    EXPECT_TRUE(handle.done());
    EXPECT_EQ(manager_->state(), State::failed(std::string(140, 'x') + "..."));
}

TEST_F(StreamingSpeechModelManagerTest, OneTranscriptionHoldsTheRecognizerAtATime) {
    Handle<Manager::Recognizer> ready = loaded();
    auto gate = std::make_shared<CompletionSource<void>>();
    Handle<std::string> first =
        spawn(executor_, manager_->withDecoder([gate](Manager::Recognizer r) {
            return heldBody(gate, "first", std::move(r));
        }));
    executor_.runUntilIdle();
    EXPECT_TRUE(manager_->isDecoderInUse());
    const int resetsBefore = script_->resets;

    Handle<std::string> second =
        spawn(executor_, manager_->withDecoder([gate](Manager::Recognizer r) {
            return heldBody(gate, "second", std::move(r));
        }));
    executor_.runUntilIdle();
    EXPECT_EQ(failureOf(second), "Another transcription is still running.");
    EXPECT_EQ(script_->resets, resetsBefore);

    gate->resolve();
    executor_.runUntilIdle();
    EXPECT_EQ(first.get(), "first");
    EXPECT_FALSE(manager_->isDecoderInUse());
    // Reset when lent and again when given back.
    EXPECT_EQ(script_->resets, 2);

    // Without a model nothing is lent.
    const auto empty = makeManager();
    Handle<std::string> none = spawn(executor_, empty->withDecoder(&failingBody));
    executor_.runUntilIdle();
    EXPECT_EQ(failureOf(none), "Parakeet Unified (NVIDIA) is not ready yet.");
}

TEST_F(StreamingSpeechModelManagerTest, AFailedResetAtTheReleaseDropsTheModel) {
    loaded();
    script_->failingReset = 2;
    script_->resetFailure = std::make_exception_ptr(std::runtime_error("reset broke"));
    Handle<std::string> handle = spawn(executor_, manager_->withDecoder(&failingBody));
    executor_.runUntilIdle();
    // The reset's failure replaces the body's.
    EXPECT_EQ(failureOf(handle), "reset broke");
    EXPECT_EQ(manager_->state(), State::failed("reset broke"));
    EXPECT_FALSE(manager_->currentRecognizer());
    EXPECT_FALSE(manager_->isDecoderInUse());
    EXPECT_EQ(script_->count("release"), 1);
}

TEST_F(StreamingSpeechModelManagerTest, UnloadDuringADownloadMakesItStale) {
    script_->loadGate.emplace();
    std::vector<std::string> states;
    Handle<Manager::Recognizer> preparing = prepare(true, &states);
    executor_.runUntilIdle();
    Handle<void> unloading = spawn(executor_, manager_->unload());
    executor_.runUntilIdle();
    EXPECT_TRUE(unloading.done());
    EXPECT_EQ(manager_->state(), State::idle());
    EXPECT_EQ(manager_->observerCount(), 0U);

    script_->loadGate->resolve();
    executor_.runUntilIdle();
    EXPECT_EQ(failureOf(preparing), "<cancelled>");
    EXPECT_FALSE(manager_->currentRecognizer());
    EXPECT_EQ(manager_->state(), State::idle());
    // The stale download's states stop at the unload.
    EXPECT_EQ(states, (std::vector<std::string>{"idle", "downloading(nil)"}));

    // A new preparation starts afresh.
    script_->loadGate.reset();
    Handle<Manager::Recognizer> again = prepare(true, nullptr);
    executor_.runUntilIdle();
    EXPECT_TRUE(again.get());
    EXPECT_EQ(script_->recognizersMade, 2);
}

TEST_F(StreamingSpeechModelManagerTest, UnloadWhileLentLeavesTheReleaseToTheTranscription) {
    loaded();
    auto gate = std::make_shared<CompletionSource<void>>();
    Handle<std::string> take =
        spawn(executor_, manager_->withDecoder([gate](Manager::Recognizer r) {
            return heldBody(gate, "words", std::move(r));
        }));
    executor_.runUntilIdle();
    Handle<void> unloading = spawn(executor_, manager_->unload());
    executor_.runUntilIdle();
    EXPECT_EQ(script_->count("release"), 0);

    Handle<Manager::Recognizer> early = prepare(true, nullptr);
    executor_.runUntilIdle();
    EXPECT_EQ(failureOf(early), "The speech model is still stopping.");

    gate->resolve();
    executor_.runUntilIdle();
    EXPECT_EQ(failureOf(take), "<cancelled>");
    EXPECT_EQ(script_->count("release"), 1);
    EXPECT_FALSE(manager_->isDecoderInUse());
}

TEST(StreamingSpeechModelManagerKit, TheUnavailableKitFailsThePreparationWithItsReason) {
    ManualExecutor executor;
    testsupport::TempDirectory data("streaming-unavailable");
    StreamingSpeechModelFiles files([path = data.path()] { return path; });
    const auto manager = Manager::make({StreamingSpeechModel::nemotron,
                                        std::make_shared<UnavailableStreamingRecognizerKit>(),
                                        &files, std::nullopt});
    // With or without consent: there is nothing to download for.
    std::vector<std::string> states;
    Handle<Manager::Recognizer> handle =
        spawn(executor, manager->prepare(Manager::PrepareOptions{false}, [&states](const State& s) {
            states.push_back(Manager::describe(s));
        }));
    executor.runUntilIdle();
    EXPECT_EQ(failureOf(handle), UnavailableStreamingRecognizerKit::kReason);
    const State failed = State::failed(std::string("Speech recognition is unavailable: ") +
                                       UnavailableStreamingRecognizerKit::kReason);
    EXPECT_EQ(manager->state(), failed);
    EXPECT_EQ(states, std::vector<std::string>{Manager::describe(failed)});
    Handle<Manager::Recognizer> again =
        spawn(executor, manager->prepare(Manager::PrepareOptions{true}));
    executor.runUntilIdle();
    EXPECT_EQ(failureOf(again), UnavailableStreamingRecognizerKit::kReason);
    // Not mistaken for damaged files: nothing was deleted or fetched twice.
    EXPECT_FALSE(Manager::isDamagedModelError(std::make_exception_ptr(
        OrluneError::transcriberUnavailable(UnavailableStreamingRecognizerKit::kReason))));
}

} // namespace
} // namespace orlune
