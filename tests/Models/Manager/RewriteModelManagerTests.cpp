/*
 * Drives RewriteModelManager through download, load, repair, unload and failure with a fake
 * runtime and a scripted downloader, and checks the states, errors, calls and log lines that come
 * out. Time is virtual: a scripted delay passes only when a test advances the executor, so a test
 * can stop halfway through a load and act there. The fixture makes one manager on first use and
 * remembers the preparations it starts, so that teardown can unload, cancel and drain them. Tests
 * that need other options or another runtime build a local manager on the same executor.
 */
#include "Cleanup/RewriteModels/RewriteModelLoadPlanner.hpp"
#include "Cleanup/RewriteModels/RewriteModelStatus.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Async/Handle.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Log/LogCapture.hpp"
#include "Models/Cache/ModelCacheError.hpp"
#include "Models/Manager/RewriteModelManager.hpp"
#include "Models/Runtime/UnavailableLocalLanguageModelRuntime.hpp"
#include "tests/Models/Fakes/FakeLocalRuntime.hpp"
#include "tests/Models/Fakes/ScriptedDownloader.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Models/ModelFixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orlune {
namespace {

namespace fs = std::filesystem;
using State = RewriteModelState;
using testsupport::FakeLocalRuntime;
using testsupport::healthyModelFiles;
using testsupport::ScriptedDownloader;
using testsupport::writeModel;

// Doubles as a relative path: joined to the layout's root, its slash gives two directory levels.
constexpr const char* kRepo = "mlx-community/Qwen3-0.6B-4bit";
// Compared word for word with both the thrown error and the failed state.
constexpr const char* kNeedsDownload =
    "The saved model needs a download or repair. Open Settings to continue.";

// What one observer saw.
struct Seen {
    // In order of arrival with repeats kept, since the tests count a state reported twice.
    std::vector<State> states;
    // The callback holds a pointer to this object, so a Seen must neither move nor die while a
    // preparation may still report to it.
    RewriteModelPreparing::StateObserver observer() {
        return [this](const State& s) { states.push_back(s); };
    }
};

// A manager over the scripted runtime and downloader, everything on one virtual-time executor.
class Manager : public ::testing::Test {
protected:
    void TearDown() override {
        // Whatever a test left running ends before the executor goes.
        if (manager_) {
            // The check above reads manager_ directly, because manager() would create one only to
            // unload it.
            const Handle<void> unloading = spawn(executor, manager_->unload());
            executor.runUntilIdle();
        }
        for (auto& handle : handles_) {
            handle.cancel();
        }
        // Far beyond the scripted delays, the longest of which is 10 seconds, so timers still
        // waiting come due and the last run finishes what they resume.
        executor.advanceBy(Duration::seconds(100'000));
        executor.runUntilIdle();
    }

    // `consented` counts only on the call that creates the manager. After manager(false), the
    // plain manager() inside prepare() returns that same unconsented one, despite its default of
    // true.
    RewriteModelManager& manager(bool consented = true) {
        if (!manager_) {
            manager_ = std::make_shared<RewriteModelManager>(
                kRepo, runtime, downloader, executor, RewriteModelManager::Options{consented});
        }
        return *manager_;
    }
    // Starts a preparation without waiting for it; the test drives the executor. A null `seen`
    // becomes an empty observer. A copy of the handle stays in handles_, so a test may ignore the
    // returned one and teardown still reaches it.
    Handle<void> prepare(std::optional<ModelCacheHealth> health, bool permits, Seen* seen) {
        auto task = manager().prepare(
            health, permits, seen ? seen->observer() : RewriteModelPreparing::StateObserver());
        Handle<void> handle = spawn(executor, std::move(task));
        handles_.push_back(handle);
        return handle;
    }
    // Runs until idle without advancing time, so the assertion also demands that an unload does
    // not wait for a scripted delay, even in the middle of a 10-second download.
    void unload() {
        const Handle<void> done = spawn(executor, manager().unload());
        executor.runUntilIdle();
        ASSERT_TRUE(done.done());
    }
    // Null means that nothing is loaded. The question is itself a task, so asking it also runs
    // whatever else is ready on the executor.
    bool loaded() {
        const Handle<RewriteModelManager::Container> c =
            spawn(executor, manager().loadedContainer());
        executor.runUntilIdle();
        return c.get() != nullptr;
    }
    // The description of what the handle failed with; "" on success.
    static std::string errorOf(const Handle<void>& handle) {
        // EXPECT, because GoogleTest's ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(handle.done());
        try {
            handle.get();
        } catch (const Cancelled&) {
            // Caught ahead of std::exception, so a cancellation reads the same whatever text it
            // may carry.
            return "cancelled";
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    std::vector<std::string> logged() const {
        std::vector<std::string> messages;
        // Other categories are left out, so that a line logged elsewhere cannot upset a comparison
        // with the full list.
        for (const auto& record : logs.records("models")) {
            messages.push_back(record.message);
        }
        return messages;
    }

    testsupport::TempDirectory temp{"orlune-rewrite-manager"};
    // Members are built from top to bottom: the layout needs the temporary path, `folder` needs
    // the layout, and the downloader is given it. Moving one above its source would read an object
    // not yet built.
    ModelCacheLayout layout{temp.path() / "models"};
    fs::path folder = layout.root() / kRepo;
    LogCapture logs;
    ManualExecutor executor;
    std::shared_ptr<FakeLocalRuntime> runtime = std::make_shared<FakeLocalRuntime>();
    std::shared_ptr<ScriptedDownloader> downloader = std::make_shared<ScriptedDownloader>(layout);

private:
    // Declared after the executor, so the handles and the manager are destroyed before it.
    std::vector<Handle<void>> handles_;
    std::shared_ptr<RewriteModelManager> manager_;
};

TEST_F(Manager, DownloadsThenLoadsAndIsReady) {
    // Three fractions at one second each: after two seconds the download is still open, and the
    // third second ends it.
    downloader->script({{0.25, 0.5, 1.0}, Duration::seconds(1), std::nullopt});
    Seen seen;
    const auto handle = prepare(ModelCacheHealth::absent, true, &seen);
    executor.runUntilIdle();
    // Progress reaches the observers; the stored state stays as the preparation set it.
    executor.advanceBy(Duration::seconds(2));
    EXPECT_EQ(manager().state(), State::downloading(std::nullopt));
    executor.advanceBy(Duration::seconds(1));
    executor.runUntilIdle();

    EXPECT_EQ(errorOf(handle), "");
    // An observer first gets the state stored when it arrives, here idle. The repeated downloading
    // without a fraction is expected when the health is known; with an unknown health, the working
    // state appears once.
    EXPECT_EQ(seen.states, (std::vector<State>{State::idle(), State::downloading(std::nullopt),
                                               State::downloading(std::nullopt),
                                               State::downloading(0.25), State::downloading(0.5),
                                               State::downloading(1.0), State::ready()}));
    EXPECT_EQ(manager().state(), State::ready());
    EXPECT_TRUE(loaded());
    EXPECT_EQ(downloader->calls(), std::vector<std::string>{kRepo});
    EXPECT_EQ(runtime->record().loads, std::vector<fs::path>{folder});
    // Progress adds nothing to the log: three fractions were reported, yet there are two messages.
    EXPECT_EQ(logged(),
              (std::vector<std::string>{"Rewrite model: downloading", "Rewrite model: ready"}));
}

TEST_F(Manager, WarmsAHealthyFolder) {
    writeModel(layout, kRepo, healthyModelFiles());
    runtime->scriptLoad({Duration::seconds(2)});
    Seen seen;
    // Permission is withheld on purpose: a healthy folder must load without it.
    const auto handle = prepare(ModelCacheHealth::healthy, false, &seen);
    executor.runUntilIdle();
    EXPECT_EQ(manager().state(), State::loading());
    executor.advanceBy(Duration::seconds(2));
    EXPECT_EQ(errorOf(handle), "");
    EXPECT_EQ(seen.states, (std::vector<State>{State::idle(), State::loading(), State::loading(),
                                               State::ready()}));
    EXPECT_EQ(logged(), (std::vector<std::string>{"Rewrite model: loading cached weights",
                                                  "Rewrite model: ready"}));
    EXPECT_TRUE(downloader->calls().empty());
}

TEST_F(Manager, WithoutAKnownHealthTheStoredStateWaitsForTheEnd) {
    writeModel(layout, kRepo, healthyModelFiles());
    runtime->scriptLoad({Duration::seconds(2)});
    Seen seen;
    const auto handle = prepare(std::nullopt, false, &seen);
    executor.runUntilIdle();
    // Halfway through the two-second load the observer has already heard of loading, while the
    // stored state still reads idle. The log likewise has no loading line, only the final one.
    EXPECT_EQ(manager().state(), State::idle());
    executor.advanceBy(Duration::seconds(2));
    EXPECT_EQ(errorOf(handle), "");
    EXPECT_EQ(seen.states, (std::vector<State>{State::idle(), State::loading(), State::ready()}));
    EXPECT_EQ(logged(), std::vector<std::string>{"Rewrite model: ready"});
}

TEST_F(Manager, ALoadedModelAnswersReadyOnceAndKeepsNoObserver) {
    writeModel(layout, kRepo, healthyModelFiles());
    prepare(ModelCacheHealth::healthy, false, nullptr);
    executor.runUntilIdle();
    Seen seen;
    const auto again = prepare(std::nullopt, true, &seen);
    executor.runUntilIdle();
    EXPECT_EQ(errorOf(again), "");
    // Ready alone, with no idle or loading before it, and the load count below stays at one.
    EXPECT_EQ(seen.states, std::vector<State>{State::ready()});
    EXPECT_EQ(runtime->record().loads.size(), 1u);
    // Not registered: a later preparation's states do not reach it.
    unload();
    fs::remove_all(folder);
    // With the folder gone and no permission, this run has to fail. It therefore produces states
    // of its own, none of which may reach the earlier observer.
    prepare(ModelCacheHealth::absent, false, nullptr);
    executor.runUntilIdle();
    EXPECT_EQ(seen.states, std::vector<State>{State::ready()});
}

TEST_F(Manager, OverlappingPreparationsShareOneDownload) {
    downloader->script({{0.5}, Duration::seconds(1), std::nullopt});
    Seen first;
    Seen second;
    const auto a = prepare(ModelCacheHealth::absent, true, &first);
    executor.runUntilIdle();
    // Arrives while the first download waits for its one-second step, and so joins it instead of
    // starting another.
    const auto b = prepare(std::nullopt, true, &second);
    executor.runUntilIdle();
    executor.advanceBy(Duration::seconds(1));
    EXPECT_EQ(errorOf(a), "");
    EXPECT_EQ(errorOf(b), "");
    EXPECT_EQ(downloader->calls().size(), 1u);
    EXPECT_EQ(runtime->record().loads.size(), 1u);
    const std::vector<State> tail{State::downloading(0.5), State::ready()};
    // Compared from the end backwards, so that only the last two states of the first observer
    // count.
    EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), first.states.rbegin()));
    // No idle here: by the time the second observer came, the stored state was already
    // downloading.
    EXPECT_EQ(second.states, (std::vector<State>{State::downloading(std::nullopt),
                                                 State::downloading(0.5), State::ready()}));
}

TEST_F(Manager, UnloadDuringADownloadCancelsItAndStaysIdle) {
    downloader->script({{0.5}, Duration::seconds(10), std::nullopt});
    Seen seen;
    const auto handle = prepare(ModelCacheHealth::absent, true, &seen);
    executor.runUntilIdle();
    unload();
    // Ten seconds past the scripted end of the download, which gives a late answer its chance to
    // disturb the idle state.
    executor.advanceBy(Duration::seconds(20));
    EXPECT_EQ(errorOf(handle), "cancelled");
    EXPECT_EQ(downloader->cancelled(), 1);
    EXPECT_EQ(manager().state(), State::idle());
    EXPECT_FALSE(loaded());
    // The unload itself was silent.
    EXPECT_EQ(seen.states.back(), State::downloading(std::nullopt));
    // The cancelled download adds no further line, neither ready nor a failure.
    EXPECT_EQ(logged(), std::vector<std::string>{"Rewrite model: downloading"});
}

TEST_F(Manager, ALoadOvertakenByAnUnloadIsDropped) {
    writeModel(layout, kRepo, healthyModelFiles());
    runtime->scriptLoad({Duration::seconds(5), std::nullopt, true});
    const auto handle = prepare(ModelCacheHealth::healthy, false, nullptr);
    executor.runUntilIdle();
    // The load still has five seconds to go, so its result comes due only after the unload is
    // over.
    unload();
    executor.advanceBy(Duration::seconds(5));
    EXPECT_EQ(errorOf(handle), "cancelled");
    // The state alone would not show a container that somebody still holds, so the live ones are
    // counted too.
    EXPECT_EQ(runtime->record().liveContainers, 0);
    EXPECT_EQ(manager().state(), State::idle());
    // The next preparation starts afresh.
    const auto next = prepare(ModelCacheHealth::healthy, false, nullptr);
    // The scripted five seconds belonged to the first load; this one finishes without advancing
    // time.
    executor.runUntilIdle();
    EXPECT_EQ(errorOf(next), "");
    EXPECT_EQ(runtime->record().loads.size(), 2u);
}

TEST_F(Manager, NeedsADownloadThatIsNotAllowedOrNotConsented) {
    for (const bool consented : {true, false}) {
        auto local = std::make_shared<RewriteModelManager>(kRepo, runtime, downloader, executor,
                                                           RewriteModelManager::Options{consented});
        // The opposite of the consent, so each round lacks exactly one of the two: first the
        // permission, then the consent. Either lack must refuse the download.
        const bool permits = !consented;
        Handle<void> handle =
            spawn(executor, local->prepare(ModelCacheHealth::absent, permits, {}));
        executor.runUntilIdle();
        EXPECT_EQ(errorOf(handle), kNeedsDownload);
        // Reads the same handle a second time, after errorOf(), to check the type of the error as
        // well as its text.
        EXPECT_THROW(handle.get(), RewriteModelLoadPlanner::Failure);
        EXPECT_EQ(local->state(), State::failed(kNeedsDownload));
    }
    EXPECT_TRUE(downloader->calls().empty());

    // Consent given later applies to the next preparation.
    manager(false).setDownloadConsented(true);
    // prepare() reuses the manager made just above with consent false, so this download can only
    // come from the later call to setDownloadConsented().
    const auto consented = prepare(ModelCacheHealth::absent, true, nullptr);
    executor.runUntilIdle();
    EXPECT_EQ(errorOf(consented), "");
    EXPECT_EQ(downloader->calls().size(), 1u);
}

TEST_F(Manager, RepairsADamagedFolderOnceWhenADownloadIsAllowed) {
    struct Case {
        std::string loadError;
        bool permits;
        bool repaired;
    };
    // A repair needs both an error that points to damage and permission to download. The second
    // row lacks the permission; the third fails with a timeout, which says nothing about the
    // files.
    for (const Case& c : std::vector<Case>{{"The weights file is corrupt.", true, true},
                                           {"The weights file is corrupt.", false, false},
                                           {"The request timed out.", true, false}}) {
        // The cases share one folder, so each begins by clearing what the one before left there.
        fs::remove_all(layout.root());
        writeModel(layout, kRepo, healthyModelFiles());
        // A marker outside the healthy set of files. It disappears only if the folder is emptied,
        // which tells a fresh start from files written over the old ones.
        std::ofstream(folder / "stale.json") << "{}";
        // Only the first load is scripted to fail, so the load that follows a repair succeeds.
        auto local_runtime = std::make_shared<FakeLocalRuntime>(
            std::vector<FakeLocalRuntime::LoadStep>{{Duration{}, c.loadError}});
        auto local_downloader = std::make_shared<ScriptedDownloader>(layout);
        auto local = std::make_shared<RewriteModelManager>(
            kRepo, local_runtime, local_downloader, executor, RewriteModelManager::Options{true});
        Seen seen;
        Handle<void> handle =
            spawn(executor, local->prepare(ModelCacheHealth::healthy, c.permits, seen.observer()));
        executor.runUntilIdle();
        EXPECT_EQ(errorOf(handle), c.repaired ? "" : c.loadError) << c.loadError;
        EXPECT_EQ(local_downloader->calls().size(), c.repaired ? 1u : 0u) << c.loadError;
        // The repair starts from an empty folder; otherwise the folder is left as it was.
        EXPECT_EQ(fs::exists(folder / "stale.json"), !c.repaired) << c.loadError;
        if (c.repaired) {
            // The runtime loads twice, but the second load is not reported as loading: the
            // observer goes from downloading straight to ready.
            EXPECT_EQ(seen.states,
                      (std::vector<State>{State::idle(), State::loading(), State::loading(),
                                          State::downloading(std::nullopt), State::ready()}));
            EXPECT_EQ(local_runtime->record().loads.size(), 2u);
        } else {
            EXPECT_EQ(local->state(), State::failed(c.loadError));
        }
    }
}

TEST_F(Manager, FilesChangedSinceTheDownloadAreRepaired) {
    writeModel(layout, kRepo, healthyModelFiles());
    // Half as large again as the 1,000,000 bytes that a download writes.
    fs::resize_file(folder / "model.safetensors", 1'500'000);
    // Still healthy to look at: only the record shows the change.
    EXPECT_EQ(RewriteModelManager::cacheHealth(layout, kRepo), ModelCacheHealth::healthy);
    // Permission is given but consent is not, so no repair can start and the integrity error
    // itself reaches the caller.
    const auto refused = [&] {
        auto strict = std::make_shared<RewriteModelManager>(kRepo, runtime, downloader, executor,
                                                            RewriteModelManager::Options{false});
        Handle<void> handle = spawn(executor, strict->prepare(std::nullopt, true, {}));
        executor.runUntilIdle();
        return errorOf(handle);
    }();
    EXPECT_EQ(refused,
              "The model file model.safetensors failed its integrity check (hash mismatch).");
    // The check comes before the runtime is asked, so the altered weights are not loaded.
    EXPECT_TRUE(runtime->record().loads.empty());

    // The same damaged folder, now with a manager that has consent: the mismatch leads to a
    // download instead of an error.
    const auto handle = prepare(std::nullopt, true, nullptr);
    executor.runUntilIdle();
    EXPECT_EQ(errorOf(handle), "");
    EXPECT_EQ(downloader->calls().size(), 1u);
    EXPECT_EQ(fs::file_size(folder / "model.safetensors"), 1'000'000u);
}

TEST_F(Manager, TheRepairsOwnFailureIsFinal) {
    writeModel(layout, kRepo, healthyModelFiles());
    runtime->scriptLoad({Duration{}, "The weights file is corrupt."});
    downloader->script({{}, Duration{}, "The network connection was lost."});
    Seen late;
    const auto handle = prepare(ModelCacheHealth::healthy, true, nullptr);
    executor.runUntilIdle();
    // The caller gets the error of the failed download, not the load error that set off the
    // repair.
    EXPECT_EQ(errorOf(handle), "The network connection was lost.");
    EXPECT_EQ(manager().state(), State::failed("The network connection was lost."));
    // One download and one load in all: a repair that fails is not tried again.
    EXPECT_EQ(downloader->calls().size(), 1u);
    EXPECT_EQ(runtime->record().loads.size(), 1u);
    // An observer that comes now sees the failure first.
    prepare(ModelCacheHealth::partial, false, &late);
    executor.runUntilIdle();
    EXPECT_EQ(late.states.front(), State::failed("The network connection was lost."));
}

TEST_F(Manager, CutsALongFailureTextAt140Characters) {
    // This letter takes two bytes in UTF-8, so 150 of them make 300 bytes. A cut by bytes would
    // leave 70 letters instead of 140.
    const std::string accented = "\u00e9";
    std::string longText;
    for (int i = 0; i < 150; ++i) {
        longText += accented;
    }
    writeModel(layout, kRepo, healthyModelFiles());
    runtime->scriptLoad({Duration{}, longText});
    // Permission is given, yet the text does not count as damage, so the error comes through
    // without a repair.
    const auto handle = prepare(ModelCacheHealth::healthy, true, nullptr);
    executor.runUntilIdle();
    // The caller gets the whole error; the state shows 140 characters and an ellipsis.
    EXPECT_EQ(errorOf(handle), longText);
    std::string shown;
    for (int i = 0; i < 140; ++i) {
        shown += accented;
    }
    EXPECT_EQ(manager().state(), State::failed(shown + "\u2026"));

    // The limit itself: 140 characters stay as they are, while 141 become the first 140 and an
    // ellipsis.
    const std::string exact(140, 'x');
    EXPECT_EQ(RewriteModelManager::failureText(std::make_exception_ptr(std::runtime_error(exact))),
              exact);
    EXPECT_EQ(
        RewriteModelManager::failureText(std::make_exception_ptr(std::runtime_error(exact + "y"))),
        exact + "\u2026");
    EXPECT_EQ(RewriteModelManager::failureText(
                  std::make_exception_ptr(testsupport::ScriptedError("plain", "Own description."))),
              "Own description.");
}

TEST_F(Manager, AJoinerGetsTheSameFailure) {
    writeModel(layout, kRepo, healthyModelFiles());
    runtime->scriptLoad({Duration::seconds(1), "Out of memory."});
    const auto a = prepare(ModelCacheHealth::healthy, false, nullptr);
    executor.runUntilIdle();
    // Joins the load already under way. Just one failure is scripted and a load of its own would
    // succeed, so the same error here shows that the result was shared.
    const auto b = prepare(std::nullopt, false, nullptr);
    executor.advanceBy(Duration::seconds(1));
    EXPECT_EQ(errorOf(a), "Out of memory.");
    EXPECT_EQ(errorOf(b), "Out of memory.");
}

TEST_F(Manager, ACompletedLoadIsKeptWhenItsCallerWasCancelled) {
    writeModel(layout, kRepo, healthyModelFiles());
    runtime->scriptLoad({Duration::seconds(3), std::nullopt, true});
    Seen joinerSeen;
    const auto owner = prepare(ModelCacheHealth::healthy, false, nullptr);
    executor.runUntilIdle();
    const auto joiner = prepare(std::nullopt, false, &joinerSeen);
    executor.runUntilIdle();
    // Withdraws only the caller that began the load; the joiner still waits for it.
    owner.cancel();
    executor.advanceBy(Duration::seconds(3));
    EXPECT_EQ(errorOf(owner), "cancelled");
    EXPECT_EQ(errorOf(joiner), "");
    EXPECT_EQ(manager().state(), State::ready());
    EXPECT_TRUE(loaded());
    EXPECT_EQ(joinerSeen.states.back(), State::ready());
    // The finished container is kept once, for the joiner and the manager, though the owner's own
    // call ended as cancelled.
    EXPECT_EQ(runtime->record().liveContainers, 1);
}

TEST_F(Manager, WithoutARuntimeNothingIsDownloaded) {
    auto none = std::make_shared<UnavailableLocalLanguageModelRuntime>();
    auto local = std::make_shared<RewriteModelManager>(kRepo, none, downloader, executor,
                                                       RewriteModelManager::Options{true});
    EXPECT_FALSE(local->isSupported());
    // Consent, permission and a missing model would together allow a download, so only the lack of
    // a runtime can stop it.
    Handle<void> handle = spawn(executor, local->prepare(ModelCacheHealth::absent, true, {}));
    executor.runUntilIdle();
    EXPECT_EQ(errorOf(handle), "This system has no runtime for on-device language models.");
    EXPECT_TRUE(downloader->calls().empty());
    EXPECT_EQ(
        RewriteModelStatus::map(local->state(), local->isSupported(), ModelCacheHealth::absent),
        ModelAvailability::Status::unavailable("needs an on-device language-model runtime"));
}

TEST_F(Manager, InspectsTheCacheOffTheCallersExecutor) {
    writeModel(layout, kRepo, healthyModelFiles());
    // A second executor run by hand, so the test sees which of the two the work waits on.
    ManualExecutor background;
    Handle<ModelCacheHealth> known =
        spawn(executor, RewriteModelManager::inspectCache(layout, kRepo, ModelCacheHealth::partial,
                                                          background));
    executor.runUntilIdle();
    // A health already known is handed back although `background` has not run at all.
    EXPECT_EQ(known.get(), ModelCacheHealth::partial);

    Handle<ModelCacheHealth> looked =
        spawn(executor, RewriteModelManager::inspectCache(layout, kRepo, std::nullopt, background));
    executor.runUntilIdle();
    EXPECT_FALSE(looked.done());
    background.runUntilIdle();
    // The look-up ends on `background`; the caller's executor must run once more to take the
    // result and finish the task.
    executor.runUntilIdle();
    EXPECT_EQ(looked.get(), ModelCacheHealth::healthy);
}

} // namespace
} // namespace orlune
