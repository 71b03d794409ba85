// The standard cleanup stage set on a 1,000-word dictation-like text. Reports the median
// time per run and the throughput in words per second.

#include "Cleanup/Stages/StandardCleanup.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Log/LogSink.hpp"
#include "bench/Support/SmokeRun.hpp"
#include "bench/cleanup/DictationSample.hpp"

#include <benchmark/benchmark.h>

namespace orlune {
namespace {

constexpr int kWords = 1000;

// The refiner's closing log line is formatted as usual but not written out, so the figure is
// the cleanup's, not the terminal's.
class DiscardingSink final : public LogSink {
public:
    void write(std::string_view, std::string_view, LogLevel, std::string_view) override {}
};

CustomWord word(std::string term, std::optional<std::string> soundsLike = std::nullopt) {
    return CustomWord{Uuid(), std::move(term), std::move(soundsLike), Scope::personal, Date()};
}

void StandardStageSet(benchmark::State& state) {
    const std::vector<CustomWord> words{word("Kubernetes", "cooper netties"), word("iPhone"),
                                        word("PostgreSQL"), word("Anna")};
    const std::vector<Snippet> snippets{
        Snippet(Uuid(), "/sig", "Best, Ann", Scope::personal, Date())};
    auto refiner = StandardCleanup::makeRefiner(snippets, words);
    const auto previousSink = replaceLogSink(std::make_shared<DiscardingSink>());
    const std::string text = bench::dictationSample(kWords);
    // The first run builds the process-wide tables and expressions.
    benchmark::DoNotOptimize(runBlocking(refiner.refine(text, StylePreset::standard())));
    for (auto _ : state) {
        benchmark::DoNotOptimize(runBlocking(refiner.refine(text, StylePreset::standard())));
    }
    replaceLogSink(previousSink);
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(kWords),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(StandardStageSet)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(orlune::bench::count(15))
    ->ReportAggregatesOnly(true);

} // namespace
} // namespace orlune

BENCHMARK_MAIN();
