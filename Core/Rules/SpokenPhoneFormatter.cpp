/*
 * Rewrites runs of seven or more spoken digits as phone-number text and leaves other words as they
 * stand. The UTF-8 overload converts to UTF-16 and back around the ICU one, which lets
 * WordStretches pick the stretches of number words and pass them to formatEveryPosition, or pass
 * the whole text when it holds non-ASCII characters. There each match becomes digit values with
 * their positions, loses an edge digit that belongs to a neighbouring number, and goes to
 * formatDigits for its punctuation.
 */
#include "Core/Rules/SpokenPhoneFormatter.hpp"

#include "Core/Rules/CaselessRegex.hpp"
#include "Core/Rules/NumberNeighbours.hpp"
#include "Core/Rules/RuleText.hpp"
#include "Core/Rules/SpokenNumbers.hpp"
#include "Core/Rules/WordStretches.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Utf16.hpp"

namespace orlune {

namespace {

const CaselessRegex& phoneExpression() {
    static const CaselessRegex expression = [] {
        // One word plus at least six more makes the minimum of seven. The separators leave out
        // line feeds, so a run never crosses a line.
        const std::string digit = "(?:zero|oh|one|two|three|four|five|six|seven|eight|nine)";
        return CaselessRegex("\\b" + digit + "(?:[ \\t-]+" + digit + "){6,}\\b");
    }();
    return expression;
}

std::string digitsText(const std::vector<int>& digits, std::size_t from, std::size_t count) {
    std::string out;
    for (std::size_t i = from; i < from + count && i < digits.size(); ++i) {
        out.push_back(static_cast<char>('0' + digits[i]));
    }
    return out;
}

// Expects lower-cased words, as WordStretches gives them. The list must match the words in
// phoneExpression: a stretch holding none of these is never formatted, so a word missing here
// could lose matches.
bool isDigitWord(std::u16string_view word) {
    return word == u"zero" || word == u"oh" || word == u"one" || word == u"two" ||
           word == u"three" || word == u"four" || word == u"five" || word == u"six" ||
           word == u"seven" || word == u"eight" || word == u"nine";
}

} // namespace

std::string SpokenPhoneFormatter::format(std::string_view text) const {
    return text::toUtf8(format(text::toUtf16(text)));
}

icu::UnicodeString SpokenPhoneFormatter::format(const icu::UnicodeString& text) const {
    // The stretches also hold the number words around the digits, which decide where a digit
    // run may start and end.
    return WordStretches::format(
        text,
        [](std::u16string_view word) {
            return isDigitWord(word) || NumberNeighbours::isContextWord(word);
        },
        WordStretches::isSpaceOrHyphen, isDigitWord, formatEveryPosition);
}

icu::UnicodeString SpokenPhoneFormatter::formatEveryPosition(const icu::UnicodeString& text) {
    return phoneExpression().replacingAll(
        text, [](const icu::UnicodeString& source, const text::RegexMatch& match) {
            const auto& whole = match.range();
            const icu::UnicodeString spoken(source, whole.start, whole.length);
            if (NumberNeighbours::touchesDecimalPoint(source, whole.start, whole.end())) {
                return spoken;
            }
            // The digit words with where each starts and ends.
            struct Digit {
                int value;
                int32_t start;
                int32_t end;
            };
            std::vector<Digit> digits;
            for (const auto& word : SpokenNumbers::tokenRanges(source, whole)) {
                const auto it = SpokenNumbers::units().find(
                    RuleText::lowered(text::toUtf8(source, word.start, word.length)));
                if (it != SpokenNumbers::units().end()) {
                    digits.push_back({static_cast<int>(it->second), word.start, word.end()});
                }
            }
            // A digit run never starts or ends inside another number: "forty four one two …"
            // gives the "four" to the forty, "… seven eight hundred" the "eight" to the
            // hundred.
            std::size_t first = 0;
            std::size_t last = digits.size();
            if (!digits.empty() && NumberNeighbours::goesOnBefore(source, digits.front().start)) {
                ++first;
            }
            // With no digits both bounds are 0, so this test also keeps back() off an empty
            // vector.
            if (last > first && NumberNeighbours::goesOnAfter(source, digits.back().end)) {
                --last;
            }
            // An untrimmed match already has seven words by the pattern, so only a trimmed one is
            // counted again: "forty four one two three four five six" matches from "four", keeps
            // six digits and stays spoken.
            if ((first > 0 || last < digits.size()) && last - first < 7) {
                return spoken;
            }
            // Bounds are equal here only when no digit was found; digits[first] below needs at
            // least one.
            if (first == last) {
                return text::toUtf16(formatDigits({}));
            }
            std::vector<int> values;
            for (std::size_t k = first; k < last; ++k) {
                values.push_back(digits[k].value);
            }
            // Trimmed words are copied back from the source around the number: "forty four five
            // five five one two one two" becomes "forty four 555-1212".
            icu::UnicodeString out(source, whole.start, digits[first].start - whole.start);
            out.append(text::toUtf16(formatDigits(values)));
            out.append(source, digits[last - 1].end, whole.end() - digits[last - 1].end);
            return out;
        });
}

std::string SpokenPhoneFormatter::formatDigits(const std::vector<int>& digits) {
    // Built by appending: GCC 12 at -O3 misreports `"(" + std::string` as overlapping.
    std::string out;
    if (digits.size() == 7) {
        out.append(digitsText(digits, 0, 3)).append("-").append(digitsText(digits, 3, 4));
    } else if (digits.size() == 10) {
        out.append("(").append(digitsText(digits, 0, 3)).append(") ");
        out.append(digitsText(digits, 3, 3)).append("-").append(digitsText(digits, 6, 4));
    } else if (digits.size() == 11 && digits.front() == 1) {
        // The leading 1 is written literally, so the groups start at index 1: 14155551212 splits
        // into 415, 555 and 1212.
        out.append("1 (").append(digitsText(digits, 1, 3)).append(") ");
        out.append(digitsText(digits, 4, 3)).append("-").append(digitsText(digits, 7, 4));
    } else {
        // Eleven digits that start with anything but 1 also end up here, without punctuation.
        out = digitsText(digits, 0, digits.size());
    }
    return out;
}

} // namespace orlune
