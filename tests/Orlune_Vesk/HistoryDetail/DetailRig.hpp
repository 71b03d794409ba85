#pragma once

#include "Core/Async/Handle.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Settings/InMemorySettingsStore.hpp"
#include "OrluneFeatures/Library/HistoryViewModel.hpp"
#include "Orlune_Vesk/App/DesktopAppModel.hpp"
#include "tests/OrluneUI/Content/ContentTestSupport.hpp"
#include "tests/Support/Audio/RealTimePolling.hpp"
#include "tests/Support/Audio/SpeechFixtures.hpp"
#include "tests/Support/Files/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orlune::detailtest {

// The root model over a library in a private folder (SQLite, the recordings' folder, settings
// in memory), its main executor the test window's virtual clock, with a shown window for the
// sheets to open over. The store and the speech engine work on real threads: settle() waits
// for them in real time without moving the clock.
struct DetailRig {
    test::ContentWindow window{900, 760};
    ThreadPool workers{2};
    testsupport::TempDirectory folder{"orlune-detail"};
    std::shared_ptr<DesktopAppModel> app;

    DetailRig() {
        Executor::setMain(&window.executor);
        WorkspaceFactory::Options options;
        options.main = &window.executor;
        options.workers = &workers;
        options.settingsStore = std::make_shared<InMemorySettingsStore>();
        options.applicationSupport = folder.path() / "support";
        options.audioStore = std::make_shared<AudioFileStore>(audioFolder());
        app = std::make_shared<DesktopAppModel>(options);
        window.show();
    }
    ~DetailRig() {
        app.reset();
        window.executor.runUntilIdle();
        Executor::setMain(nullptr);
    }
    DetailRig(const DetailRig&) = delete;
    DetailRig& operator=(const DetailRig&) = delete;

    std::filesystem::path audioFolder() const { return folder.path() / "audio"; }
    HistoryViewModel& history() const { return *app->history(); }

    // Runs a task on the main executor to its end, waiting for the store's threads.
    template <class T>
    void run(Task<T> task) {
        Handle<T> handle = spawn(window.executor, std::move(task));
        ASSERT_TRUE(testsupport::pollUntil(window.executor, [&] { return handle.done(); }));
        handle.get();
    }
    // What is due now, the store's answers included, then layout and painting.
    void settle() {
        for (int pass = 0; pass < 4; ++pass) {
            testsupport::pollUntil(window.executor, [this] {
                const auto& pending = app->history()->pendingWork();
                return !pending || pending->done();
            });
            for (int events = 0; events < 4; ++events) {
                QApplication::processEvents();
            }
        }
        window.executor.runUntilIdle();
    }

    // Saves the dictations into the library and loads the history from it.
    void library(const std::vector<Dictation>& dictations) {
        for (const Dictation& dictation : dictations) {
            run(app->store()->saveDictation(dictation));
        }
        run(app->history()->load());
        settle();
    }

    // A saved take as the recorder keeps it (AAC in "<UUID>.m4a"): a person saying "go forward
    // ten meters".
    RecordedAudio recording() const {
        std::filesystem::create_directories(audioFolder());
        std::filesystem::permissions(audioFolder(), std::filesystem::perms::owner_all);
        const std::string name = Uuid::random().uuidString() + ".m4a";
        const int status = testsupport::SpeechFixtures::run(
            {"ffmpeg", "-v", "error", "-y", "-f", "s16le", "-ar", "16000", "-ac", "1", "-i",
             testsupport::SpeechFixtures::kGoForward.string(), "-c:a", "aac",
             (audioFolder() / name).string()});
        EXPECT_EQ(status, 0);
        return RecordedAudio::fromSeconds(name, 2.6);
    }

    // The dictation as the store holds it now.
    std::optional<Dictation> stored(const Uuid& id) {
        std::optional<Dictation> found;
        run(readInto(app->store(), id, &found));
        return found;
    }

private:
    static Task<void> readInto(std::shared_ptr<DictationStore> store, Uuid id,
                               std::optional<Dictation>* into) {
        *into = co_await store->dictation(id);
    }
};

// A dictation of the fixture library.
inline Dictation dictation(std::string raw, std::optional<std::string> cleaned,
                           std::optional<std::string> title = std::nullopt) {
    Dictation made;
    made.id = Uuid::random();
    made.createdAt = Date::now();
    made.rawText = std::move(raw);
    made.cleanedText = std::move(cleaned);
    made.duration = Duration::seconds(6);
    made.localeIdentifier = "en-US";
    made.title = std::move(title);
    return made;
}

} // namespace orlune::detailtest
