#include "Core/Titles/TitleGenerator.hpp"

#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/Lines.hpp"
#include "Core/Text/Trimming.hpp"

#include <algorithm>
#include <array>
#include <vector>

namespace orlune {

namespace {

constexpr std::array<std::string_view, 22> kStopWords{
    "a",  "an", "the", "and", "so", "but",  "or",   "to", "of",   "in",   "on",
    "at", "um", "uh",  "uhh", "er", "like", "okay", "ok", "well", "just", "hey",
};

// Only space and tab separate words; runs of them give no empty words.
std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= line.size()) {
        const auto end = line.find_first_of(" \t", start);
        const auto part =
            line.substr(start, end == std::string_view::npos ? line.npos : end - start);
        if (auto word = text::trimmedOfPunctuationAndSymbols(part); !word.empty()) {
            out.push_back(std::move(word));
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return out;
}

std::string joined(const std::vector<std::string>& parts, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count && i < parts.size(); ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += parts[i];
    }
    return out;
}

} // namespace

bool TitleGenerator::isStopWord(std::string_view lowercasedWord) {
    return std::find(kStopWords.begin(), kStopWords.end(), lowercasedWord) != kStopWords.end();
}

std::string TitleGenerator::title(std::string_view text, std::size_t maxWords) {
    const auto all = words(text::firstLine(text));
    std::vector<std::string> taken;
    for (const auto& word : all) {
        if (taken.size() >= maxWords) {
            break;
        }
        if (taken.empty() && isStopWord(text::lowercased(word))) {
            continue;
        }
        taken.push_back(word);
    }
    const auto result = taken.empty() ? joined(all, maxWords) : joined(taken, taken.size());
    return result.empty() ? result : text::capitalizingFirst(result);
}

} // namespace orlune
