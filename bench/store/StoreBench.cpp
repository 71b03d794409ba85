// Library store figures: saving 10,000 dictations one by one through the store (each its own
// transaction, synced), listing 100,000 stored dictations, and one pin of a dictation through
// the history model over 100,000 (the store work a user's click costs, until the list shows
// it). Each reports its median over repetitions and the peak resident memory while it ran.
#include "Core/Async/Handle.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "OrluneFeatures/Library/HistoryViewModel.hpp"
#include "bench/Support/PeakMemory.hpp"
#include "bench/Support/SampleLibrary.hpp"
#include "bench/Support/ScratchFolder.hpp"
#include "bench/Support/SmokeRun.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace orlune {
namespace {

using bench::PeakMemory;
using bench::ScratchFolder;

Dictation sample(int i) {
    Dictation d = bench::sampleDictation(i, TranscriptionEngine::parakeet);
    d.audio = RecordedAudio::fromSeconds(Uuid::random().uuidString() + ".m4a", 7.25);
    return d;
}

void BM_SaveDictations(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    ThreadPool pool(1);
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<ScratchFolder>();
        SqliteDictationStore store(
            DictationModelContainer::makePersistent(false, folder->path() / "support"), pool);
        PeakMemory::reset();
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            runBlocking(store.saveDictation(sample(i)));
        }
        state.PauseTiming();
        state.counters["peakRSS_MB"] = PeakMemory::megabytes();
        folder.reset();
        state.ResumeTiming();
    }
    state.counters["saves_per_s"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SaveDictations)
    ->Arg(10'000)
    ->Iterations(1)
    ->Repetitions(orlune::bench::count(3))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_AllDictations(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    ScratchFolder folder;
    bench::fillLibrary(folder.path() / "support", count, sample);
    ThreadPool pool(1);
    SqliteDictationStore store(
        DictationModelContainer::makePersistent(false, folder.path() / "support"), pool);
    double peak = 0;
    for (auto _ : state) {
        PeakMemory::reset();
        const auto all = runBlocking(store.allDictations());
        peak = PeakMemory::megabytes();
        if (static_cast<int>(all.size()) != count) {
            state.SkipWithError("wrong number of dictations");
        }
        benchmark::DoNotOptimize(all.data());
    }
    state.counters["peakRSS_MB"] = peak;
}
BENCHMARK(BM_AllDictations)
    ->Arg(100'000)
    ->Repetitions(orlune::bench::count(5))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

template <class T>
T awaitOn(RunLoopExecutor& main, Task<T> task) {
    Handle<T> handle = spawn(main, std::move(task));
    main.runUntil([&handle] { return handle.done(); });
    return handle.take();
}

void BM_PinDictation(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    ScratchFolder folder;
    bench::fillLibrary(folder.path() / "support", count, sample);
    ThreadPool pool(1);
    auto store = std::make_shared<SqliteDictationStore>(
        DictationModelContainer::makePersistent(false, folder.path() / "support"), pool);
    RunLoopExecutor main;
    const auto history = std::make_shared<HistoryViewModel>(store, main);
    awaitOn(main, history->load());
    if (static_cast<int>(history->dictations().size()) != count) {
        state.SkipWithError("wrong number of dictations");
        return;
    }
    double peak = 0;
    for (auto _ : state) {
        // The middle of the list: neither end is a cheap case for a lookup.
        const Dictation shown = history->dictations()[static_cast<std::size_t>(count / 2)];
        PeakMemory::reset();
        awaitOn(main, history->togglePin(shown));
        peak = PeakMemory::megabytes();
        const Dictation after = history->dictations()[static_cast<std::size_t>(count / 2)];
        if (after.id != shown.id || after.pinned == shown.pinned) {
            state.SkipWithError("the pin did not reach the list");
        }
    }
    state.counters["peakRSS_MB"] = peak;
}
BENCHMARK(BM_PinDictation)
    ->Arg(100'000)
    ->Repetitions(orlune::bench::count(5))
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace orlune

BENCHMARK_MAIN();
