/*
 * Replaces spoken forms with the user's dictionary terms. The constructor turns words into
 * candidates, sorts them by length and compiles one expression per candidate; apply() then runs
 * the rules in that order over one unchanged UTF-16 copy of the text. Each accepted match claims
 * its range, which keeps later rules out, and the edits are written only after all rules have run,
 * so a replacement is never matched again.
 */
#include "Core/Rules/DictionaryCorrector.hpp"

#include "Core/Rules/RuleText.hpp"
#include "Core/Text/Graphemes.hpp"
#include "Core/Text/Normalization.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Trimming.hpp"
#include "Core/Text/Utf16.hpp"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace orlune {

namespace {

// One form to look for and the term to write for it. The length counts the form's graphemes, not
// bytes, and sets its priority.
struct Candidate {
    std::string canonical;
    std::string form;
    std::size_t length;
};

std::string patternFor(const std::string& form) {
    const std::string escaped = text::Regex::escapedPattern(form);
    std::string spaced;
    for (const char c : escaped) {
        if (c == ' ') {
            spaced += "\\s+";
        } else {
            spaced.push_back(c);
        }
    }
    // The lookarounds refuse a neighbouring word character, apostrophe or hyphen, so "ann" matches
    // in "ann, hello" but not in "ann's" or "mary-ann".
    return "(?<![\\w'-])" + spaced + "(?![\\w'-])";
}

struct Interval {
    int32_t start;
    int32_t end;
};

} // namespace

DictionaryCorrector::DictionaryCorrector(const std::vector<CustomWord>& words) {
    std::vector<Candidate> candidates;
    for (const auto& word : words) {
        const std::string term = text::trimmed(word.term);
        if (term.empty()) {
            continue;
        }
        const std::string form = RuleText::lowered(term);
        // The term is a form of its own, which is how a wrongly cased occurrence gets corrected.
        candidates.push_back({term, form, text::graphemeCount(form)});
        if (word.soundsLike) {
            const std::string soundsLike = text::trimmed(*word.soundsLike);
            if (!soundsLike.empty()) {
                const std::string spoken = RuleText::lowered(soundsLike);
                candidates.push_back({term, spoken, text::graphemeCount(spoken)});
            }
        }
    }
    // Longer forms claim text first: "new york city" (13) runs before "new york" (8). The sort
    // must be stable so that equal lengths keep the order of the word list.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.length > b.length; });
    for (const auto& candidate : candidates) {
        try {
            rules_.push_back({candidate.canonical,
                              std::make_shared<const text::Regex>(patternFor(candidate.form),
                                                                  text::Regex::caseInsensitive)});
        } catch (const std::invalid_argument&) {
            // A form that does not compile is simply not a rule.
        }
    }
}

DictionaryCorrector::Result DictionaryCorrector::apply(std::string_view text) const {
    if (rules_.empty() || text.empty()) {
        return {std::string(text), {}};
    }
    const icu::UnicodeString source = text::toUtf16(text);
    std::vector<Interval> claimed;
    struct Hit {
        Interval range;
        const std::string* canonical;
    };
    std::vector<Hit> hits;
    std::vector<std::string> applied;
    std::set<std::string, std::less<>> seen;
    for (const auto& rule : rules_) {
        const icu::UnicodeString canonical16 = text::toUtf16(rule.canonical);
        for (const auto& match : rule.regex->matches(source)) {
            const auto& range = match.range();
            if (range.length == 0) {
                continue;
            }
            const Interval interval{range.start, range.end()};
            // Claims are half-open, disjoint and sorted by start, so only the two neighbours of
            // the insertion point can overlap. With [0,5) and [10,14) claimed, [4,8) is refused
            // because 5 > 4, while [5,10) touches both and is accepted.
            const auto at = std::lower_bound(
                claimed.begin(), claimed.end(), interval.start,
                [](const Interval& claim, int32_t start) { return claim.start < start; });
            if (at != claimed.begin() && std::prev(at)->end > interval.start) {
                continue;
            }
            if (at != claimed.end() && at->start < interval.end) {
                continue;
            }
            // Inserting at the searched position keeps the list sorted, which the next binary
            // search relies on.
            claimed.insert(at, interval);
            hits.push_back({interval, &rule.canonical});
            const icu::UnicodeString matched(source, range.start, range.length);
            // Text already spelled right still keeps its claim, so a shorter rule cannot rewrite
            // part of it, but it is not reported as applied.
            const bool same = matched == canonical16 ||
                              text::canonicallyEqual(text::toUtf8(matched), rule.canonical);
            if (!same && seen.insert(rule.canonical).second) {
                applied.push_back(rule.canonical);
            }
        }
    }
    if (hits.empty()) {
        return {std::string(text), {}};
    }
    // Edits in one forward pass over the text; the same result as replacing from the end.
    std::sort(hits.begin(), hits.end(),
              [](const Hit& a, const Hit& b) { return a.range.start < b.range.start; });
    icu::UnicodeString result;
    // Marks the end of the source already handled. For "i use open ai now" with a hit at [6,13),
    // "i use " is copied, the term is written and copying resumes at 13.
    int32_t copied = 0;
    for (const auto& hit : hits) {
        result.append(source, copied, hit.range.start - copied);
        result.append(text::toUtf16(*hit.canonical));
        copied = hit.range.end;
    }
    result.append(source, copied, source.length() - copied);
    return {text::toUtf8(result), std::move(applied)};
}

std::string DictionaryCorrector::correct(std::string_view text) const {
    return apply(text).text;
}

} // namespace orlune
