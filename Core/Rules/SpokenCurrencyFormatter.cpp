/*
 * Writes spoken dollar and cent amounts as figures in two passes, dollars before cents. The dollar
 * pass also takes the cents that belong to its amount, and the cent pass then handles those that
 * stand alone. In the other order "twelve dollars and fifty cents" would lose its cents to "$0.50"
 * before the dollars were read. A match that fails a check is put back as spoken, so the passes
 * never drop text.
 */
#include "Core/Rules/SpokenCurrencyFormatter.hpp"

#include "Core/Rules/CaselessRegex.hpp"
#include "Core/Rules/NumberNeighbours.hpp"
#include "Core/Rules/SpokenNumberFormatter.hpp"
#include "Core/Rules/SpokenNumbers.hpp"
#include "Core/Rules/WordStretches.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Utf16.hpp"

namespace orlune {

namespace {

// Group 1 is the dollar number, group 2 the optional cents. In "twelve dollars and fifty people"
// the optional part fails as a whole, so only "twelve dollars" is replaced.
const CaselessRegex& dollarsExpression() {
    // The cents may follow with or without "and": "twelve dollars fifty cents" is one amount.
    static const CaselessRegex expression("\\b(" + SpokenNumbers::runPattern() +
                                          ")\\s+dollars?(?:\\s+(?:and\\s+)?(" +
                                          SpokenNumbers::runPattern() + ")\\s+cents?)?\\b");
    return expression;
}

const CaselessRegex& centsExpression() {
    static const CaselessRegex expression("\\b(" + SpokenNumbers::runPattern() + ")\\s+cents?\\b");
    return expression;
}

// The value is empty both when the group took no part in the match and when its words form no
// number. A caller that must tell these apart checks found() first, as the dollar pass does for
// the cents.
std::optional<std::int64_t> groupValue(const icu::UnicodeString& source,
                                       const text::RegexMatch& match, std::size_t group) {
    if (match.groups.size() <= group || !match.range(group).found()) {
        return std::nullopt;
    }
    const auto& range = match.range(group);
    return SpokenNumbers::parseCardinal(
        SpokenNumbers::tokens(text::toUtf8(source, range.start, range.length)));
}

icu::UnicodeString matchedText(const icu::UnicodeString& source, const text::RegexMatch& match) {
    return icu::UnicodeString(source, match.range().start, match.range().length);
}

// The amount's number is only part of a longer spoken number ("two point five million
// dollars", "nine trillion seven hundred dollars"): writing it as figures would change it.
bool isPartOfLongerNumber(const icu::UnicodeString& source, const text::RegexMatch& match) {
    // Group 1 is the amount's leading number in both expressions, so this check serves both
    // passes.
    const auto& number = match.range(1);
    return NumberNeighbours::touchesDecimalPoint(source, number.start, number.end()) ||
           NumberNeighbours::goesOnBefore(source, number.start);
}

bool isCent(std::u16string_view word) {
    return word == u"cent" || word == u"cents";
}

bool isDollar(std::u16string_view word) {
    return word == u"dollar" || word == u"dollars";
}

icu::UnicodeString dollarsPass(const icu::UnicodeString& text) {
    return dollarsExpression().replacingAll(
        text, [](const icu::UnicodeString& source, const text::RegexMatch& match) {
            const auto d = groupValue(source, match, 1);
            if (!d || isPartOfLongerNumber(source, match)) {
                return matchedText(source, match);
            }
            // Cents were spoken, so they must be usable. "two dollars and one hundred cents" gives
            // 100 and stays whole; writing only the dollars would split the amount.
            if (match.groups.size() > 2 && match.range(2).found()) {
                const auto c = groupValue(source, match, 2);
                if (!c || *c > 99) {
                    return matchedText(source, match);
                }
                return text::toUtf16(std::string("$")
                                         .append(SpokenNumberFormatter::grouped(*d))
                                         .append(".")
                                         .append(SpokenCurrencyFormatter::twoDigits(*c)));
            }
            return text::toUtf16(std::string("$").append(SpokenNumberFormatter::grouped(*d)));
        });
}

icu::UnicodeString centsPass(const icu::UnicodeString& text) {
    return centsExpression().replacingAll(
        text, [](const icu::UnicodeString& source, const text::RegexMatch& match) {
            const auto c = groupValue(source, match, 1);
            // From 100 up the value no longer fits behind "$0.", so "one hundred cents" stays as
            // spoken.
            if (!c || *c >= 100 || isPartOfLongerNumber(source, match)) {
                return matchedText(source, match);
            }
            // The padding keeps the amount right: "five cents" becomes "$0.05", where a bare 5
            // would read as fifty cents.
            return text::toUtf16(std::string("$0.").append(SpokenCurrencyFormatter::twoDigits(*c)));
        });
}

} // namespace

std::string SpokenCurrencyFormatter::format(std::string_view text) const {
    return text::toUtf8(format(text::toUtf16(text)));
}

icu::UnicodeString SpokenCurrencyFormatter::format(const icu::UnicodeString& text) const {
    // Each pass runs only over the stretches of amount words that name dollars or cents, with
    // the number words around them that the checks read.
    const icu::UnicodeString dollars = WordStretches::format(
        text,
        [](std::u16string_view word) {
            // Cent words belong to the stretch here too. Without them it would end before "cents",
            // and "twelve dollars and fifty cents" would become two amounts.
            return isDollar(word) || isCent(word) || NumberNeighbours::isContextWord(word);
        },
        WordStretches::isSpaceOrHyphen, isDollar, dollarsPass);
    return WordStretches::format(
        dollars,
        [](std::u16string_view word) {
            return isCent(word) || NumberNeighbours::isContextWord(word);
        },
        WordStretches::isSpaceOrHyphen, isCent, centsPass);
}

// Must keep the pass order of format(), or the two results could differ.
icu::UnicodeString SpokenCurrencyFormatter::formatEveryPosition(const icu::UnicodeString& text) {
    return centsPass(dollarsPass(text));
}

// Expects a value from 0 up and sets no upper limit: 5 gives "05", 50 gives "50", but 100 would
// give three digits. Callers therefore check their range first.
std::string SpokenCurrencyFormatter::twoDigits(std::int64_t value) {
    return value > 9 ? std::to_string(value) : std::string("0").append(std::to_string(value));
}

} // namespace orlune
