#pragma once

#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Settings/InMemorySettingsStore.hpp"
#include "OrluneFeatures/Library/HistoryViewModel.hpp"
#include "OrluneSpeech/Permissions/DictationPermissionMonitor.hpp"
#include "OrluneUI/Kit/KitEnvironment.hpp"
#include "Orlune_Vesk/App/DesktopAppModel.hpp"
#include "Orlune_Vesk/MainWindow/MainWindowView.hpp"
#include "tests/Support/Files/TempDirectory.hpp"
#include "tests/Support/Process/ScopedEnvironment.hpp"

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orlune::windowtest {

// The real root model (workspace, SQLite library, audio and data folders in a private folder,
// settings in memory) on a virtual clock, a permission monitor whose answer the test sets,
// and the main window over them, shown offscreen.
struct WindowRig {
    ThreadPool workers{2};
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
        main.runUntilIdle();
        Executor::setMain(nullptr);
    }

    // How often the window asked to release and to restore the global shortcut's grab.
    int shortcutPauses = 0;
    int shortcutResumes = 0;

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
            },
            registry ? std::move(*registry) : PaneRegistry::standard());
        KitEnvironment::setAppearance(window.get(), Appearance::light);
        window->show();
        settle();
        return *window;
    }

    // Runs what is ready on the virtual clock, lets the library's worker threads answer, and
    // lets Qt lay out and paint, until nothing more arrives for a moment. The clock does not
    // move.
    void settle() {
        int quiet = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The history's writes run on the store's strand: until they end, nothing is settled,
        // however quiet the main loop is meanwhile.
        const auto writing = [this] {
            if (!model) {
                return false;
            }
            const std::optional<Handle<void>>& work = model->history()->pendingWork();
            return work && !work->done();
        };
        while ((quiet < 10 || writing()) && std::chrono::steady_clock::now() < deadline) {
            const std::size_t ran = main.runUntilIdle();
            QApplication::processEvents();
            if (ran == 0 && main.pendingCount() == 0) {
                ++quiet;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            } else {
                quiet = 0;
            }
        }
    }

    // Moves the virtual clock, settling after.
    void advance(std::chrono::milliseconds by) {
        main.advanceBy(by);
        settle();
    }

private:
    static Task<DictationPermission> ask(WindowRig* self) {
        ++self->permissionRefreshes;
        co_return self->current;
    }
};

} // namespace orlune::windowtest
