#include "Core/Json/JsonCoding.hpp"
#include "Core/Styles/StylePreset.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// One object of `keys` distinct members, "k00000":0 and so on: about 11 bytes a key, so 60,000
// keys make the 650 KB reply of a hostile server.
std::string objectOfKeys(int keys, std::string_view prefix = {}) {
    std::string text = "{";
    text += prefix;
    char member[32];
    for (int i = 0; i < keys; ++i) {
        std::snprintf(member, sizeof member, "%s\"k%05d\":%d", i == 0 ? "" : ",", i, i % 10);
        text += member;
    }
    text += "}";
    return text;
}

// Parsing alone.
void parseObjectOfKeys(benchmark::State& state) {
    const auto text = objectOfKeys(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(orlune::decodeJsonText<std::map<std::string, int>>(text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(parseObjectOfKeys)->Arg(10)->Arg(6'000)->Arg(60'000)->Unit(benchmark::kMillisecond);

// A record whose object also carries thousands of members it ignores, as a reply may.
void decodeRecordAmongKeys(benchmark::State& state) {
    const auto text = objectOfKeys(static_cast<int>(state.range(0)), R"("id":"a","name":"A",)");
    for (auto _ : state) {
        benchmark::DoNotOptimize(orlune::decodeJsonText<orlune::StylePreset>(text));
    }
}
BENCHMARK(decodeRecordAmongKeys)->Arg(10)->Arg(60'000)->Unit(benchmark::kMillisecond);

// Writing keeps field order; its cost for comparison.
void encodeObjectOfKeys(benchmark::State& state) {
    const auto value = orlune::decodeJsonText<std::map<std::string, int>>(objectOfKeys(60'000));
    for (auto _ : state) {
        benchmark::DoNotOptimize(orlune::encodeJsonText(value));
    }
}
BENCHMARK(encodeObjectOfKeys)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
