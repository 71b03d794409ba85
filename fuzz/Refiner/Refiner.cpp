// Every rule stage through the standard refiner, on any UTF-8 transcript, with snippets and
// custom words from the same input and any built-in style. The refiner must not throw, no
// stage may fail, and the cleaned text must be valid UTF-8.
//
// Input: a style byte, the transcript, then "\0"-separated entries: "s<shortcut>=<expansion>"
// makes a snippet, "w<term>=<sounds like>" (or "w<term>") a custom word.

#include "Cleanup/Stages/StandardCleanup.hpp"
#include "Core/Async/ManualExecutor.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Text/Utf16.hpp"
#include "fuzz/FuzzInput.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    static const fuzz::QuietLogs quiet;
    if (!text::isValidUtf8({reinterpret_cast<const char*>(data), size})) {
        return 0;
    }
    fuzz::FuzzInput input(data, size);
    const auto& styles = StylePreset::builtIns();
    const StylePreset style = styles[input.byte() % styles.size()];
    const std::string transcript(input.text());
    std::vector<Snippet> snippets;
    std::vector<CustomWord> words;
    while (!input.empty() && snippets.size() + words.size() < 64) {
        const std::string_view entry = input.text();
        if (entry.empty()) {
            continue;
        }
        const auto split = entry.find('=', 1);
        const std::string_view first =
            entry.substr(1, split == entry.npos ? entry.npos : split - 1);
        const std::string_view second =
            split == entry.npos ? std::string_view() : entry.substr(split + 1);
        if (entry.front() == 's') {
            snippets.emplace_back(Uuid(), first, std::string(second), Scope::personal, Date());
        } else if (entry.front() == 'w') {
            words.push_back(
                CustomWord{Uuid(), std::string(first),
                           split == entry.npos ? std::nullopt : std::optional(std::string(second)),
                           Scope::personal, Date()});
        }
    }
    auto refiner = StandardCleanup::makeRefiner(snippets, words);
    ManualExecutor executor;
    const RefinedText result = runUntilIdle(executor, refiner.refine(transcript, style));
    if (!text::isValidUtf8(result.text)) {
        std::abort();
    }
    for (const auto& stage : result.appliedStages) {
        if (stage.failed) {
            std::abort();
        }
    }
    return 0;
}
