/*
 * Removes filler words and, if asked, collapses stuttered repeats, one line at a time. Words are
 * compared by their key but written back as the original piece, joined by single spaces.
 */
#include "Core/Rules/DisfluencyFilter.hpp"

#include "Core/Rules/RuleText.hpp"
#include "Core/Text/Lines.hpp"

#include <vector>

namespace orlune {

namespace {

// Words for which a single repeat already counts as a stutter; other words need at least three in
// a row.
const DisfluencyFilter::WordSet& stutterWords() {
    static const DisfluencyFilter::WordSet words{"the", "a",  "an", "and", "to",   "of", "i",
                                                 "it",  "is", "in", "on",  "at",   "we", "you",
                                                 "but", "so", "or", "for", "with", "my", "this"};
    return words;
}

} // namespace

DisfluencyFilter::DisfluencyFilter(WordSet fillers, bool collapseRepeats)
    : fillers_(std::make_shared<const WordSet>(std::move(fillers)))
    , collapseRepeats_(collapseRepeats) {}

const DisfluencyFilter::WordSet& DisfluencyFilter::defaultFillers() {
    static const WordSet fillers{"um",  "umm", "uh",  "uhh", "uhm",
                                 "erm", "er",  "hmm", "mhm", "uh-huh"};
    return fillers;
}

std::string DisfluencyFilter::filter(std::string_view text) const {
    return RuleText::mapLines(text, [this](std::string_view l) { return filterLine(l); });
}

std::string DisfluencyFilter::filterLine(std::string_view line) const {
    // The text is a view into the line, so the words must not outlive it; joined() builds the
    // result before the line goes away.
    struct Word {
        std::string_view text;
        std::string key;
    };
    std::vector<Word> words;
    for (const auto piece : RuleText::splitAtSpaces(line)) {
        std::string key = RuleText::wordKey(piece);
        // Fillers go before runs are counted, so "the um the" becomes "the the" and then collapses
        // to "the".
        if (fillers_->count(key) == 0) {
            words.push_back({piece, std::move(key)});
        }
    }
    std::vector<std::string_view> kept;
    kept.reserve(words.size());
    if (!collapseRepeats_) {
        for (const auto& word : words) {
            kept.push_back(word.text);
        }
        return RuleText::joined(kept, " ");
    }
    std::size_t i = 0;
    while (i < words.size()) {
        const std::string& key = words[i].key;
        std::size_t run = 1;
        // Pieces with an empty key never form a run, so neighbouring ones are all kept.
        if (!key.empty()) {
            while (i + run < words.size() && words[i + run].key == key) {
                ++run;
            }
        }
        // "very very" stays as deliberate emphasis, while "very very very" shrinks to one and "the
        // the" to "the". Numeric keys and protected number words keep every repeat, since "5 5 5"
        // may be dictated digits.
        const bool keepAll = run == 1 || RuleText::isAllNumeric(key) ||
                             RuleText::protectedNumberWords().count(key) > 0 ||
                             (stutterWords().count(key) == 0 && run == 2);
        if (keepAll) {
            for (std::size_t k = 0; k < run; ++k) {
                kept.push_back(words[i + k].text);
            }
        } else {
            // The first piece stands for the whole run, with its own spelling.
            kept.push_back(words[i].text);
        }
        i += run;
    }
    return RuleText::joined(kept, " ");
}

} // namespace orlune
