#include "Core/Text/Graphemes.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Trimming.hpp"
#include "Core/Text/Utf16.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// About 1,000 words of dictation-like text with accents, emoji and fillers.
std::string thousandWords() {
    const std::string sentence =
        "So um I think we should uh meet on Tuesday at the café, you know, "
        "and bring the the report 👍🏽 before noon. ";
    std::string text;
    while (text.size() < 6500) {
        text += sentence;
    }
    return text;
}

void graphemeCounting(benchmark::State& state) {
    const auto text = thousandWords();
    for (auto _ : state) {
        benchmark::DoNotOptimize(orlune::text::graphemeCount(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(graphemeCounting);

void trimming(benchmark::State& state) {
    const auto text = "  \n" + thousandWords() + "\r\n ";
    for (auto _ : state) {
        benchmark::DoNotOptimize(orlune::text::trimmed(text));
    }
}
BENCHMARK(trimming);

// One filler pattern over the text, in place on UTF-16 as the cleanup stages run it.
void fillerReplacement(benchmark::State& state) {
    const auto text = orlune::text::toUtf16(thousandWords());
    const orlune::text::Regex fillers("\\b(?:um|uh|you know),?\\s*",
                                      orlune::text::Regex::caseInsensitive);
    const icu::UnicodeString nothing;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fillers.replacingAll(text, nothing));
    }
}
BENCHMARK(fillerReplacement);

// Thirty different patterns, each compiled once, over the same text: the per-text cost of a
// rule-based cleanup pass.
void thirtyPatterns(benchmark::State& state) {
    const auto text = orlune::text::toUtf16(thousandWords());
    std::vector<orlune::text::Regex> patterns;
    const std::vector<std::string> words{"um",     "uh",      "like",   "the the", "you know",
                                         "report", "tuesday", "noon",   "café",    "meet",
                                         "bring",  "before",  "should", "think",   "so",
                                         "and",    "at",      "on",     "we",      "i"};
    for (const auto& w : words) {
        patterns.emplace_back("\\b" + orlune::text::Regex::escapedPattern(w) + "\\b",
                              orlune::text::Regex::caseInsensitive);
    }
    patterns.emplace_back("\\s{2,}");
    patterns.emplace_back("\\s+([,.!?])");
    patterns.emplace_back("\\b(\\w+)\\s+\\1\\b", orlune::text::Regex::caseInsensitive);
    patterns.emplace_back("(\\d+)\\s*percent");
    patterns.emplace_back("\\bnew line\\b");
    patterns.emplace_back("\\bcomma\\b");
    patterns.emplace_back("\\bperiod\\b");
    patterns.emplace_back("^\\s+|\\s+$");
    patterns.emplace_back("[\\u2018\\u2019]");
    patterns.emplace_back("(?<=\\.)\\s*(\\p{Ll})");
    const icu::UnicodeString replacement("$0");
    for (auto _ : state) {
        for (const auto& p : patterns) {
            benchmark::DoNotOptimize(p.replacingAll(text, replacement));
        }
    }
}
BENCHMARK(thirtyPatterns)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
