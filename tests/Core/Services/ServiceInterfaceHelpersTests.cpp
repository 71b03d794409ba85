// The non-virtual helpers the service interfaces carry, over small fakes of those interfaces.

#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/Stream.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Services/AudioFileStoring.hpp"
#include "Core/Services/SecureCredentialStore.hpp"
#include "Core/Services/SpeechTranscribing.hpp"
#include "Core/Services/TextRefining.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>

namespace orlune {
namespace {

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

class FakeRefiner final : public TextRefining {
public:
    Task<RefinedText> refine(std::string text, StylePreset style) override {
        co_return RefinedText{text + "|" + style.id()};
    }
};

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
