// Transcript diff figures: time and peak heap memory of one comparison of two texts of 3,000 and
// of 30,000 words each, with the column search (TranscriptDiff::segments) and, side by side, the
// earlier search that keeps every round (segmentsKeepingEveryRound). Three kinds of pairs:
// texts without a common word (the most edits there can be), unrelated texts over one
// vocabulary, and a text against itself with a few words changed (a cleaned dictation).
// "peak_MB" is the most heap the comparison held at once beyond what was held before it.
#include "Core/Stats/TranscriptDiff.hpp"
#include "bench/Support/SmokeRun.hpp"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

void* allocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    const std::size_t live = liveBytes += malloc_usable_size(p);
    std::size_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void release(void* p) noexcept {
    if (p != nullptr) {
        liveBytes -= malloc_usable_size(p);
        std::free(p);
    }
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}

namespace orlune {
namespace {

enum class Pair { noCommonWord, oneVocabulary, fewChanges };

// Words drawn from a vocabulary of 2,000, the common ones far more often, as in speech.
std::string words(int count, std::uint32_t seed, const char* prefix) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint32_t r = (seed >> 8) % 2000;
        const std::uint32_t word = (r * r) / 2000;
        out += prefix + std::to_string(word) + ' ';
    }
    return out;
}

std::pair<std::string, std::string> texts(Pair pair, int count) {
    const std::string raw = words(count, 1, "w");
    switch (pair) {
    case Pair::noCommonWord:
        return {raw, words(count, 2, "x")};
    case Pair::oneVocabulary:
        return {raw, words(count, 2, "w")};
    case Pair::fewChanges:
        break;
    }
    // One word in 25 replaced, one in 50 dropped, one in 50 doubled.
    std::string cleaned;
    std::uint32_t seed = 3;
    for (const auto& word : TranscriptDiff::words(raw)) {
        seed = seed * 1664525u + 1013904223u;
        const std::uint32_t r = (seed >> 8) % 100;
        if (r < 4) {
            cleaned += "y" + word + ' ';
        } else if (r < 6) {
        } else if (r < 8) {
            cleaned += word + ' ' + word + ' ';
        } else {
            cleaned += word + ' ';
        }
    }
    return {raw, cleaned};
}

const char* nameOf(Pair pair) {
    switch (pair) {
    case Pair::noCommonWord:
        return "no_common_word";
    case Pair::oneVocabulary:
        return "one_vocabulary";
    case Pair::fewChanges:
        break;
    }
    return "few_changes";
}

void diff(benchmark::State& state, bool everyRound, Pair pair, int count) {
    const auto [raw, cleaned] = texts(pair, count);
    std::size_t peak = 0;
    std::size_t segments = 0;
    for (auto _ : state) {
        const std::size_t before = liveBytes.load();
        peakBytes = before;
        const auto result = everyRound ? TranscriptDiff::segmentsKeepingEveryRound(raw, cleaned)
                                       : TranscriptDiff::segments(raw, cleaned);
        peak = std::max(peak, peakBytes.load() - before);
        segments = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["peak_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["segments"] = static_cast<double>(segments);
}

// The every-round search on two unrelated 30,000-word texts is not run: its rounds alone would
// hold 8 (D + 1)^2 bytes for D edits, which the column search counts.
void everyRoundEstimate(benchmark::State& state, Pair pair, int count) {
    const auto [raw, cleaned] = texts(pair, count);
    std::size_t edits = 0;
    for (const auto& segment : TranscriptDiff::segments(raw, cleaned)) {
        if (segment.kind != DiffSegment::Kind::equal) {
            edits += TranscriptDiff::words(segment.text).size();
        }
    }
    const double gigabytes =
        8.0 * static_cast<double>(edits + 1) * static_cast<double>(edits + 1) / 1e9;
    char reason[160];
    std::snprintf(reason, sizeof reason, "not run: %zu edits, its rounds would hold %.1f GB", edits,
                  gigabytes);
    for (auto _ : state) {
        state.SkipWithError(reason);
        break;
    }
}

void registerAll() {
    for (const Pair pair : {Pair::noCommonWord, Pair::oneVocabulary, Pair::fewChanges}) {
        for (const int count : {3000, 30000}) {
            const std::string suffix =
                std::string("/") + nameOf(pair) + "/" + std::to_string(count) + "_words";
            benchmark::RegisterBenchmark(("column_search" + suffix).c_str(), diff, false, pair,
                                         count)
                ->Unit(benchmark::kMillisecond);
            if (count == 30000 && pair != Pair::fewChanges) {
                benchmark::RegisterBenchmark(("every_round_search" + suffix).c_str(),
                                             everyRoundEstimate, pair, count);
            } else {
                benchmark::RegisterBenchmark(("every_round_search" + suffix).c_str(), diff, true,
                                             pair, count)
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(orlune::bench::count(3));
            }
        }
    }
}

} // namespace
} // namespace orlune

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    orlune::registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
