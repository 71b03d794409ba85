// Library store figures: saving 10,000 dictations one by one through the store (each its own
// transaction, synced), and listing 100,000 stored dictations. Each reports its median over
// repetitions and the peak resident memory while it ran.
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "OrluneData/Store/DictationModelContainer.hpp"
#include "OrluneData/Store/SqliteDictationStore.hpp"
#include "bench/Support/PeakMemory.hpp"
#include "bench/Support/SampleLibrary.hpp"
#include "bench/Support/ScratchFolder.hpp"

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
    ->Repetitions(3)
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
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace orlune

BENCHMARK_MAIN();
