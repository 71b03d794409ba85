#pragma once

#include "Core/Async/ManualExecutor.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Settings/InMemorySettingsStore.hpp"
#include "OrluneFeatures/Library/HistoryViewModel.hpp"
#include "OrluneSpeech/Permissions/DictationPermissionMonitor.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "Orlune_Vesk/App/DesktopAppModel.hpp"
#include "Orlune_Vesk/MainWindow/MainWindowView.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orlune::windowtest {

// The real root model (workspace, SQLite library, audio and data folders in a private folder,
// settings in memory) on a virtual clock, a permission monitor whose answer the test sets,
// and the main window over them, shown offscreen. The library's work runs on a second manual
// executor that the rig drives beside the main one, so that settle() returns once every answer
// is in, however loaded the machine is.
struct WindowRig {
    ManualExecutor workers;
    ManualExecutor main;
    testsupport::TempDirectory folder{"orlune-main-window"};
    // The folders the workspace finds by itself (the kept uploads, the recordings' move from
    // the caches) are this rig's too, never the user's.
    testsupport::ScopedEnvironment folders{
        {{"XDG_DATA_HOME", (folder.path() / "data").string()},
         {"XDG_CACHE_HOME", (folder.path() / "cache").string()}}};
    std::shared_ptr<DesktopAppModel> model;
    DictationPermission current = DictationPermission::authorized;
    int permissionRefreshes = 0;
    std::shared_ptr<DictationPermissionMonitor> monitor;
    std::unique_ptr<MainWindowView> window;

    WindowRig() {
        // The workspace's services find the private session bus, where there is one.
        if (const char* bus = std::getenv("ORLUNE_TEST_DBUS_ADDRESS")) {
            setenv("DBUS_SESSION_BUS_ADDRESS", bus, 1);
        }
        Executor::setMain(&main);
        WorkspaceFactory::Options options;
        options.main = &main;
        options.workers = &workers;
        options.settingsStore = std::make_shared<InMemorySettingsStore>();
        options.applicationSupport = folder.path() / "support";
        options.audioStore = std::make_shared<AudioFileStore>(folder.path() / "audio");
        model = std::make_shared<DesktopAppModel>(options);
        monitor = std::make_shared<DictationPermissionMonitor>(
            [] { return DictationPermissionRequirement::microphone; },
            [this](DictationPermissionRequirement) { return current; },
            [this](DictationPermissionRequirement) { return ask(this); });
    }

    ~WindowRig() {
        window.reset();
        settle();
        monitor.reset();
        model.reset();
        settle();
        Executor::setMain(nullptr);
    }

    // How often the window asked to release and to restore the global shortcut's grab.
    int shortcutPauses = 0;
    int shortcutResumes = 0;
    // The application's commands the window's keys reached.
    int closes = 0;
    int imports = 0;
    int quits = 0;
    bool importAllowed = true;

    // Saves dictations into the library before the window loads it.
    void seed(const std::vector<Dictation>& dictations) {
        for (const Dictation& d : dictations) {
            spawn(main, model->store()->saveDictation(d));
        }
        settle();
    }

    // Makes and shows the window (the registry given, else the application's own).
    MainWindowView& open(std::optional<PaneRegistry> registry = std::nullopt) {
        window = std::make_unique<MainWindowView>(
            MainWindowView::Inputs{
                .model = model,
                .controller = nullptr,
                .permissions = monitor,
                .privacySettings = PrivacySettings::none(),
                .executor = &main,
                .pauseShortcut = [this] { ++shortcutPauses; },
                .resumeShortcut = [this] { ++shortcutResumes; },
                .closed = [this] { ++closes; },
                .importAudio = [this] { ++imports; },
                .canImport = [this] { return importAllowed; },
                .quit = [this] { ++quits; },
            },
            registry ? std::move(*registry) : PaneRegistry::standard());
        KitEnvironment::setAppearance(window.get(), Appearance::light);
        window->show();
        settle();
        return *window;
    }

    // Runs what is ready on both executors and lets Qt lay out and paint, until a few rounds
    // in a row find nothing to do (a chain of Qt's posted events takes a round per link). The
    // clock does not move. Work of the library's own threads (none the window tests wait for)
    // is not seen: a test of such work waits for its outcome with settleUntil.
    void settle() {
        constexpr int kIdleRounds = 10;
        constexpr int kMaxRounds = 100000;
        // The history's writes run on the store's strand: until they end, nothing is settled,
        // however quiet both executors are meanwhile.
        const auto writing = [this] {
            if (!model) {
                return false;
            }
            const std::optional<Handle<void>>& work = model->history()->pendingWork();
            return work && !work->done();
        };
        int idle = 0;
        for (int round = 0; idle < kIdleRounds; ++round) {
            if (round == kMaxRounds) {
                ADD_FAILURE() << "the window's work never came to rest";
                return;
            }
            const std::size_t ran = main.runUntilIdle() + workers.runUntilIdle();
            QApplication::processEvents();
            const bool rest = ran == 0 && main.pendingCount() == 0 && workers.pendingCount() == 0;
            if (rest && writing()) {
                // A write on a thread of the store's own: give it the processor.
                idle = 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            idle = rest ? idle + 1 : 0;
        }
    }

    // Settles until `condition` holds, for an outcome that comes from a thread of its own;
    // false after `limit` of real time without it.
    bool settleUntil(const std::function<bool()>& condition,
                     std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        settle();
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            settle();
        }
        return true;
    }

    // Moves both virtual clocks together, timer by timer, settling at each, so work that crosses
    // from one executor to the other keeps its time.
    void advance(std::chrono::milliseconds by) {
        const Executor::TimePoint target = main.now() + by;
        for (;;) {
            std::optional<Executor::TimePoint> next = main.nextTimer();
            if (const auto other = workers.nextTimer(); other && (!next || *other < *next)) {
                next = other;
            }
            if (!next || *next > target) {
                break;
            }
            main.advanceTo(*next);
            workers.advanceTo(*next);
            settle();
        }
        main.advanceTo(target);
        workers.advanceTo(target);
        settle();
    }

private:
    static Task<DictationPermission> ask(WindowRig* self) {
        ++self->permissionRefreshes;
        co_return self->current;
    }
};

} // namespace orlune::windowtest
