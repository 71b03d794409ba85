// Every service interface, implemented once by a small fake with each member in its fixed
// order. The file compiling is the check that the interfaces exist with these members; the
// tests exercise the non-virtual helpers the interfaces carry.

#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/Stream.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Notes/NoteCaptureError.hpp"
#include "Core/Services/AppleAccountServicing.hpp"
#include "Core/Services/AudioDurationReading.hpp"
#include "Core/Services/AudioFileStoring.hpp"
#include "Core/Services/AudioInputEnumerating.hpp"
#include "Core/Services/AudioRecording.hpp"
#include "Core/Services/AudioTranscribing.hpp"
#include "Core/Services/DateProviding.hpp"
#include "Core/Services/DictationStore.hpp"
#include "Core/Services/HTTPTransport.hpp"
#include "Core/Services/ImageGenerating.hpp"
#include "Core/Services/InterruptionResuming.hpp"
#include "Core/Services/NetworkCostReporting.hpp"
#include "Core/Services/NoteCapturing.hpp"
#include "Core/Services/ReachabilityObserving.hpp"
#include "Core/Services/SecureCredentialStore.hpp"
#include "Core/Services/SettingsStore.hpp"
#include "Core/Services/SpeechTranscribing.hpp"
#include "Core/Services/TextInsertionDestination.hpp"
#include "Core/Services/TextRefining.hpp"
#include "Core/Services/TitleSuggesting.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <type_traits>

namespace orlune {
namespace {

class FakeDictationStore final : public DictationStore {
public:
    Task<void> saveDictation(Dictation d) override {
        dictations.push_back(std::move(d));
        co_return;
    }
    Task<std::vector<Dictation>> allDictations() override { co_return dictations; }
    Task<void> deleteDictation(Uuid) override { co_return; }
    Task<void> upsertSnippet(Snippet) override { co_return; }
    Task<std::vector<Snippet>> allSnippets() override { co_return {}; }
    Task<void> deleteSnippet(Uuid) override { co_return; }
    Task<void> upsertWord(CustomWord) override { co_return; }
    Task<std::vector<CustomWord>> allWords() override { co_return {}; }
    Task<void> deleteWord(Uuid) override { co_return; }
    Task<void> upsertNote(Note) override { co_return; }
    Task<std::vector<Note>> allNotes() override { co_return {}; }
    Task<void> deleteNote(Uuid) override { co_return; }
    Task<void> upsertFolder(Folder) override { co_return; }
    Task<std::vector<Folder>> allFolders() override { co_return {}; }
    Task<void> deleteFolder(Uuid) override { co_return; }

    std::vector<Dictation> dictations;
};

class FakeSettingsStore final : public SettingsStore {
public:
    std::optional<std::string> string(std::string_view key) const override {
        const auto it = values.find(std::string(key));
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    void setString(std::optional<std::string> value, std::string_view key) override {
        if (value) {
            values[std::string(key)] = *value;
        } else {
            values.erase(std::string(key));
        }
    }
    bool bool_(std::string_view key, bool defaultValue) const override {
        const auto v = string(key);
        return v ? *v == "1" : defaultValue;
    }
    void setBool(bool value, std::string_view key) override { setString(value ? "1" : "0", key); }

    std::map<std::string, std::string> values;
};

// Keeps only the default writeVerified. `dropWrites` models a store whose writes fail silently;
// `readBack` overrides what a read returns.
class FakeCredentialStore final : public SecureCredentialStore {
public:
    std::optional<std::string> read(const std::string& account) const override {
        if (readBack) {
            return *readBack;
        }
        const auto it = secrets.find(account);
        return it == secrets.end() ? std::nullopt : std::optional(it->second);
    }
    void write(const std::optional<std::string>& value, const std::string& account) override {
        if (dropWrites) {
            return;
        }
        if (value && !value->empty()) {
            secrets[account] = *value;
        } else {
            secrets.erase(account);
        }
    }

    std::map<std::string, std::string> secrets;
    bool dropWrites = false;
    std::optional<std::optional<std::string>> readBack;
};

class FakeHTTPTransport final : public HTTPTransport {
public:
    Task<Result> data(URLRequest request) override {
        co_return Result{{'o', 'k'}, HTTPURLResponse{request.url, 200, {}}};
    }
};

class FakeAudioFileStore final : public AudioFileStoring {
public:
    explicit FakeAudioFileStore(const Executor* background = nullptr)
        : background_(background) {}

    std::filesystem::path directory() const override { return "/audio"; }
    bool ensureDirectory() override { return true; }
    std::filesystem::path url(const std::string& filename) const override {
        return directory() / filename;
    }
    std::string makeFilename(const Uuid& take) const override { return take.uuidString() + ".m4a"; }
    bool fileExists(const RecordedAudio& audio) const override {
        return audio.filename == existing;
    }
    void delete_(const RecordedAudio&) override {}
    std::int64_t removeAll() override { return 0; }
    std::int64_t totalBytes() const override {
        measuredInBackground = background_ && background_->isCurrent();
        return 3500;
    }

    std::string existing = "A.m4a";
    mutable std::atomic<bool> measuredInBackground{false};

private:
    const Executor* background_;
};

class FakeRecorder final : public AudioRecording {
public:
    Task<void> start(Uuid) override { co_return; }
    Task<std::optional<RecordedAudio>> stop() override { co_return std::nullopt; }
};

class FakeInputs final : public AudioInputEnumerating {
public:
    std::vector<AudioInputDevice> availableInputs() override { return {{"mic", "Mic", true}}; }
    bool selectInput(std::optional<std::string>) override { return true; }
};

class FakeDurationReader final : public AudioDurationReading {
public:
    Task<Duration> duration(std::filesystem::path) override { co_return Duration(); }
};

class FakeSpeech final : public SpeechTranscribing {
public:
    TranscriptionEngine engine() const override { return TranscriptionEngine::fake; }
    Stream<TranscriptEvent> transcribe(std::string locale,
                                       std::vector<std::string> vocabulary) override {
        lastLocale = std::move(locale);
        lastVocabulary = std::move(vocabulary);
        auto [stream, continuation] = Stream<TranscriptEvent>::make();
        continuation.yield(TranscriptEvent::finalized("hello"));
        continuation.finish();
        return std::move(stream);
    }
    void beginRun() override {}
    void requestStop() override {}

    std::string lastLocale;
    std::vector<std::string> lastVocabulary{"sentinel"};
};

class FakeFileTranscriber final : public AudioTranscribing {
public:
    TranscriptionEngine engine() const override { return TranscriptionEngine::moonshine; }
    Task<std::string> transcribe(std::filesystem::path, std::string,
                                 std::vector<std::string>) override {
        co_return "x";
    }
};

class FakeInterruptions final : public InterruptionResuming {
public:
    void startObserving() override {}
    void stopObserving() override {}
    Task<bool> waitForResume() override { co_return true; }
};

class FakeRefiner final : public TextRefining {
public:
    Task<RefinedText> refine(std::string text, StylePreset style) override {
        co_return RefinedText{text + "|" + style.id()};
    }
};

class FakeTitles final : public TitleSuggesting {
public:
    Task<std::string> suggestTitle(std::string) override { co_return "Title"; }
};

class FakeImages final : public ImageGenerating {
public:
    Task<GeneratedImage> generateImage(std::string) override { co_return GeneratedImage{}; }
};

class FakeDestination final : public TextInsertionDestination {
public:
    bool isTrusted() const override { return true; }
    bool hasTarget() const override { return true; }
    void copyToPasteboard(const std::string&) override {}
    Task<bool> prepareTarget(TextInsertionIntent) override { co_return true; }
    bool insertDirectly(const std::string&) override { return true; }
    Task<bool> sendPaste() override { co_return true; }
};

class FakeClock final : public DateProviding {
public:
    Date now() const override { return Date::fromSecondsSinceReferenceDate(1.0); }
};

class FakeCost final : public NetworkCostReporting {
public:
    bool isExpensive() const override { return false; }
};

class FakeReachability final : public ReachabilityObserving {
public:
    void start(std::function<void(bool)> onChange) override { onChange(true); }
    void stop() override {}
};

class FakeNoteCapture final : public NoteCapturing {
public:
    void prepare() override {}
    Task<Note> capture(std::string text) override {
        if (text.empty()) {
            throw NoteCaptureError::emptyDictation();
        }
        co_return Note{};
    }
};

class FakeAccount final : public AppleAccountServicing {
public:
    Task<std::optional<AppleAccountSnapshot>> refresh() override { co_return std::nullopt; }
    Task<AppleAccountSnapshot> signIn(AppleAuthorizationProof, std::string) override {
        co_return AppleAccountSnapshot{};
    }
    Task<void> authorizationRevoked(std::string) override { co_return; }
    Task<void> signOut() override { co_return; }
    Task<void> deleteAccount() override { co_return; }
};

template <class... Fakes>
constexpr bool allConcrete = (!std::is_abstract_v<Fakes> && ...);
static_assert(allConcrete<FakeDictationStore, FakeSettingsStore, FakeCredentialStore,
                          FakeHTTPTransport, FakeAudioFileStore, FakeRecorder, FakeInputs,
                          FakeDurationReader, FakeSpeech, FakeFileTranscriber, FakeInterruptions,
                          FakeRefiner, FakeTitles, FakeImages, FakeDestination, FakeClock, FakeCost,
                          FakeReachability, FakeNoteCapture, FakeAccount>);

TEST(SecureCredentialStoreDefault, WriteVerifiedReadsBack) {
    struct Case {
        const char* name;
        std::optional<std::string> value;
        bool dropWrites;
        std::optional<std::optional<std::string>> readBack;
        bool verified;
    };
    const Case cases[] = {
        {"stores a secret", std::string("key"), false, std::nullopt, true},
        {"removes with nothing", std::nullopt, false, std::nullopt, true},
        {"removes with an empty value", std::string(""), false, std::nullopt, true},
        {"a write that did not land", std::string("key"), true, std::nullopt, false},
        {"a removal that did not land", std::nullopt, true, std::nullopt, false},
        {"another value came back", std::string("key"), false, std::optional<std::string>("other"),
         false},
        {"an empty read counts as nothing", std::nullopt, false, std::optional<std::string>(""),
         true},
        {"an empty read is not the secret", std::string("key"), false,
         std::optional<std::string>(""), false},
    };
    for (const auto& c : cases) {
        FakeCredentialStore store;
        store.secrets["acct"] = "old";
        store.dropWrites = c.dropWrites;
        store.readBack = c.readBack;
        SecureCredentialStore& base = store;
        EXPECT_EQ(base.writeVerified(c.value, "acct"), c.verified) << c.name;
    }
}

TEST(AudioFileStoringHelpers, HasAudioFile) {
    const FakeAudioFileStore store;
    EXPECT_FALSE(store.hasAudioFile(std::nullopt));
    EXPECT_TRUE(store.hasAudioFile(RecordedAudio{"A.m4a", Duration::seconds(1)}));
    EXPECT_TRUE(store.hasAudioFile(RecordedAudio{"A.m4a", Duration::seconds(9)}));
    EXPECT_FALSE(store.hasAudioFile(RecordedAudio{"B.m4a", Duration::seconds(1)}));
}

TEST(AudioFileStoringHelpers, TotalBytesInBackgroundRunsOnTheGivenExecutor) {
    ThreadPool pool(1);
    const FakeAudioFileStore store(&pool);
    EXPECT_EQ(runBlocking(store.totalBytesInBackground(pool)), 3500);
    EXPECT_TRUE(store.measuredInBackground);
}

TEST(InterfaceOverloads, DefaultsOfTheShortForms) {
    ManualExecutor executor;
    FakeRefiner refiner;
    TextRefining& textRefiner = refiner;
    EXPECT_EQ(runUntilIdle(executor, textRefiner.refine("words")).text, "words|standard");

    FakeSpeech speech;
    SpeechTranscribing& transcriber = speech;
    auto stream = transcriber.transcribe("en-US");
    EXPECT_EQ(speech.lastLocale, "en-US");
    EXPECT_TRUE(speech.lastVocabulary.empty());
}

} // namespace
} // namespace orlune
