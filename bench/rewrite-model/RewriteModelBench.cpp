// The on-device language-model runtime (llama.cpp through the dlopen binding) on the tests'
// tiny GGUF models: how long a load takes, how many tokens a second a generation produces, and
// how long the generation goes on after the rewrite stage's 3 s budget ends (goal: < 50 ms).
// The tiny model computes next to nothing, so the first two figures are the cost of the
// binding and the runtime's own loop, not of a real model; the third is the point: the budget
// stops the decoding itself.

#include "Cleanup/Generative/LocalModelRefiner.hpp"
#include "Cleanup/RewriteModels/RewriteLatencyBudget.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Async/RunLoopExecutor.hpp"
#include "Core/Async/ThreadPool.hpp"
#include "Models/Runtime/Llama/LlamaLanguageModelRuntime.hpp"
#include "bench/Support/ScratchFolder.hpp"
#include "bench/Support/SmokeRun.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

namespace {

using namespace orlune;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kModels = ORLUNE_BENCH_TINY_LANGUAGE_MODELS;

// A folder holding one of the tiny models as its GGUF file.
fs::path folderWith(const bench::ScratchFolder& scratch, const std::string& model) {
    const fs::path folder = scratch.path() / model;
    fs::create_directories(folder);
    fs::copy_file(kModels / (model + ".gguf"), folder / "model.gguf",
                  fs::copy_options::overwrite_existing);
    return folder;
}

bool skipWithoutRuntime(benchmark::State& state) {
    const LlamaLibrary::Opened& opened = LlamaLibrary::shared();
    if (!opened.library) {
        state.SkipWithError(opened.unavailableReason.c_str());
        return true;
    }
    return false;
}

Task<long> drain(Stream<std::string> stream) {
    long pieces = 0;
    while (co_await stream.next()) {
        ++pieces;
    }
    co_return pieces;
}

void rewriteModelLoad(benchmark::State& state) {
    if (skipWithoutRuntime(state)) {
        return;
    }
    const bench::ScratchFolder scratch;
    const fs::path folder = folderWith(scratch, "rewrite");
    ThreadPool workers(1);
    LlamaLanguageModelRuntime runtime(LlamaLibrary::shared(), workers);
    for (auto _ : state) {
        auto container = runBlocking(runtime.load(folder, {}));
        benchmark::DoNotOptimize(container);
    }
}

void rewriteModelTokensPerSecond(benchmark::State& state) {
    if (skipWithoutRuntime(state)) {
        return;
    }
    const bench::ScratchFolder scratch;
    ThreadPool workers(1);
    LlamaLanguageModelRuntime runtime(LlamaLibrary::shared(), workers,
                                      {static_cast<int>(state.range(1))});
    const auto container = runBlocking(runtime.load(folderWith(scratch, "endless"), {}));
    const int tokens = static_cast<int>(state.range(0));
    long produced = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        produced +=
            runBlocking(drain(runtime.generate(container, "Tell me more.", {tokens, 0.2F, 0.85F})));
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }
    state.counters["tokens/s"] = static_cast<double>(produced) / seconds;
}

// The rewrite stage "llm" on a model that never ends its answer: from the moment the budget
// gives up to the moment the worker that ran the generation is free again.
void rewriteModelStopAfterBudget(benchmark::State& state) {
    if (skipWithoutRuntime(state)) {
        return;
    }
    const bench::ScratchFolder scratch;
    // One worker: a job posted after the budget runs only once the generation has returned.
    ThreadPool workers(1);
    auto runtime = std::make_shared<LlamaLanguageModelRuntime>(LlamaLibrary::shared(), workers);
    auto container = runBlocking(runtime->load(folderWith(scratch, "endless"), {}));
    RunLoopExecutor loop;
    double worstMs = 0;
    double totalMs = 0;
    int runs = 0;
    for (auto _ : state) {
        // The stage's generator on the loaded model, reading every piece until it is stopped.
        struct Holder final : RewriteGenerating {
            std::shared_ptr<LlamaLanguageModelRuntime> runtime;
            std::shared_ptr<LocalModelContainer> container;
            Task<std::string> generate(std::string system, std::string user, std::string) override {
                return read(runtime, container, system + "\n\n" + user);
            }
            static Task<std::string> read(std::shared_ptr<LlamaLanguageModelRuntime> runtime,
                                          std::shared_ptr<LocalModelContainer> container,
                                          std::string prompt) {
                Stream<std::string> stream = runtime->generate(
                    std::move(container), std::move(prompt), {1 << 20, 0.2F, 0.85F});
                std::string answer;
                while (auto piece = co_await stream.next()) {
                    answer += *piece;
                }
                co_return answer;
            }
        };
        auto holder = std::make_shared<Holder>();
        holder->runtime = runtime;
        holder->container = container;
        const std::weak_ptr<Holder> held = holder;
        Handle<std::string> polish;
        {
            LocalModelRefiner stage(std::move(holder), CleanupPromptBuilder(),
                                    RewriteLatencyBudget::aiRewrite);
            polish = spawn(loop, stage.apply("go on", StylePreset::standard()));
        }
        loop.runUntil([&polish] { return polish.done(); });
        const auto budgetEnd = Clock::now();
        std::atomic<bool> freed{false};
        Clock::time_point freedAt;
        workers.post([&loop, &freed, &freedAt] {
            freedAt = Clock::now();
            loop.post([&freed] { freed = true; });
        });
        // The stopped generation's task ends on the loop, and lets go of the model.
        loop.runUntil([&freed, &held] { return freed.load() && held.expired(); });
        try {
            polish.take();
        } catch (...) {
        }
        const double ms = std::chrono::duration<double, std::milli>(freedAt - budgetEnd).count();
        worstMs = std::max(worstMs, ms);
        totalMs += ms;
        ++runs;
    }
    state.counters["stop_ms_mean"] = totalMs / runs;
    state.counters["stop_ms_worst"] = worstMs;
}

} // namespace

BENCHMARK(rewriteModelLoad)->Unit(benchmark::kMillisecond)->Iterations(orlune::bench::count(20));
// 256 tokens on one thread and on the application's default (half the processor's, at most 4).
BENCHMARK(rewriteModelTokensPerSecond)
    ->Args({256, 1})
    ->Args({256, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(orlune::bench::count(5));
BENCHMARK(rewriteModelStopAfterBudget)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(orlune::bench::count(3));
BENCHMARK_MAIN();
