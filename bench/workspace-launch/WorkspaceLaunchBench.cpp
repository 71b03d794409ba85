// Launch to ready: the library store opened, the workspace built and its start-up work done
// (the selected engine prepared, the rewrite model's status, 100,000 stored dictations and the
// other lists read into their models), as the application's first window waits for it. The
// library is filled once, in one transaction; each repetition launches afresh over it.
#include "Core/Async/Handle.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Core/Audio/AudioFileStore.hpp"
#include "Core/Settings/JsonFileSettingsStore.hpp"
#include "OrluneData/Store/BootstrapDictationStore.hpp"
#include "OrluneFeatures/Workspace/HeadlessWorkspaceAdapters.hpp"
#include "OrluneFeatures/Workspace/OrluneWorkspace.hpp"
#include "bench/Support/PeakMemory.hpp"
#include "bench/Support/SampleLibrary.hpp"
#include "bench/Support/ScratchFolder.hpp"
#include "bench/Support/SmokeRun.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace orlune {
namespace {

using bench::PeakMemory;
using bench::ScratchFolder;

Dictation sample(int i) {
    return bench::sampleDictation(i, TranscriptionEngine::appleSpeechAnalyzer);
}

void BM_LaunchToReady(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    ScratchFolder folder;
    for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
        std::filesystem::create_directories(folder.path() / name);
        ::setenv(name, (folder.path() / name).c_str(), 1);
    }
    bench::fillLibrary(folder.path() / "XDG_DATA_HOME" / "dev.eriverizav.ori", count, sample);

    ThreadPool workers(2);
    RunLoopExecutor main;
    Executor::setMain(&main);
    double peak = 0;
    std::size_t listed = 0;
    for (auto _ : state) {
        PeakMemory::reset();
        const PersistenceBootstrap bootstrap = bootstrapDictationStore(false, workers);
        auto settings =
            std::make_shared<JsonFileSettingsStore>(JsonFileSettingsStore::defaultPath());
        auto audioStore = std::make_shared<AudioFileStore>();
        OrluneWorkspaceAdapters::Platform platform;
        platform.main = &main;
        platform.workers = &workers;
        OrluneWorkspaceAdapters adapters =
            HeadlessWorkspaceAdapters::make(settings, std::move(platform));
        adapters.refreshesDeviceState = true;
        const auto workspace = OrluneWorkspace::make(bootstrap.store, settings, audioStore,
                                                     bootstrap.persistenceDegraded(), adapters);
        Handle<void> loading = spawn(main, workspace->load({}));
        main.runUntil([&loading] { return loading.done(); });
        listed = workspace->dictations().size();
        state.PauseTiming();
        peak = PeakMemory::megabytes();
        workspace->speechProvisioner()->runner()->cancel();
        workspace->rewriteLifecycle()->cancelProvisioning();
        main.runUntil([] { return true; });
        state.ResumeTiming();
    }
    if (static_cast<int>(listed) != count) {
        state.SkipWithError("the history does not hold every dictation");
    }
    state.counters["peakRSS_MB"] = peak;
    Executor::setMain(nullptr);
}
BENCHMARK(BM_LaunchToReady)
    ->Arg(100'000)
    ->Iterations(1)
    ->Repetitions(orlune::bench::count(5))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace orlune

BENCHMARK_MAIN();
