#include "Core/Rules/SpokenNumberFormatter.hpp"

#include "Core/Rules/CaselessRegex.hpp"
#include "Core/Rules/NumberNeighbours.hpp"
#include "Core/Rules/SpokenDateTimeFormatter.hpp"
#include "Core/Rules/SpokenNumbers.hpp"
#include "Core/Rules/WordStretches.hpp"
#include "Core/Text/CharacterClass.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Utf16.hpp"

namespace orlune {

namespace {

const CaselessRegex& runExpression() {
    static const CaselessRegex expression("\\b(?:" + SpokenNumbers::runPattern() + ")\\b");
    return expression;
}

bool isNumberWord(std::u16string_view word) {
    static const WordStretches::Words words(SpokenNumbers::numberWords());
    return words.contains(word);
}

bool isAsciiDigit(UChar c) {
    return c >= u'0' && c <= u'9';
}

bool isDigits(std::u16string_view word) {
    for (const char16_t c : word) {
        if (!isAsciiDigit(c)) {
            return false;
        }
    }
    return !word.empty();
}

// Moves back over white space from `i`; the new position, or -1 when there was none.
int32_t backOverWhitespace(const icu::UnicodeString& text, int32_t i) {
    const int32_t from = i;
    while (i > 0 && text::isWhitespaceOrNewline(text.char32At(i - 1))) {
        i = text.moveIndex32(i, -1);
    }
    return i == from ? -1 : i;
}

// A figure of money ("$75", "$1,200", "$12.50") ends right before the white space in front of
// `start`, or before "and" and white space: the number is what is left of a spoken amount
// ("seventy five dollars sixty three").
bool followsAmount(const icu::UnicodeString& text, int32_t start) {
    int32_t i = backOverWhitespace(text, start);
    if (i < 0) {
        return false;
    }
    if (const auto word = NumberNeighbours::before(text, start); word && word->key == u"and") {
        i = backOverWhitespace(text, word->start);
        if (i < 0) {
            return false;
        }
    }
    if (i == 0 || !isAsciiDigit(text.charAt(i - 1))) {
        return false;
    }
    while (i > 0 && (isAsciiDigit(text.charAt(i - 1)) || text.charAt(i - 1) == u',' ||
                     text.charAt(i - 1) == u'.')) {
        --i;
    }
    return i > 0 && text.charAt(i - 1) == u'$';
}

// A month and a day of 1 to 31 in figures, and an optional comma, stand right before the white
// space in front of `start` ("july 25 2012", "july 25, 2012").
bool followsMonthAndDay(const icu::UnicodeString& text, int32_t start) {
    int32_t i = backOverWhitespace(text, start);
    if (i < 0) {
        return false;
    }
    if (i > 0 && text.charAt(i - 1) == u',') {
        --i;
    }
    const int32_t dayEnd = i;
    while (i > 0 && isAsciiDigit(text.charAt(i - 1))) {
        --i;
    }
    const int32_t digits = dayEnd - i;
    if (digits < 1 || digits > 2) {
        return false;
    }
    const int day = digits == 1 ? text.charAt(i) - u'0'
                                : (text.charAt(i) - u'0') * 10 + (text.charAt(i + 1) - u'0');
    if (day < 1 || day > 31) {
        return false;
    }
    const auto month = NumberNeighbours::before(text, i);
    return month && month->end == backOverWhitespace(text, i) &&
           SpokenDateTimeFormatter::isMonth(month->key);
}

} // namespace

std::string SpokenNumberFormatter::format(std::string_view text) const {
    return text::toUtf8(format(text::toUtf16(text)));
}

icu::UnicodeString SpokenNumberFormatter::format(const icu::UnicodeString& text) const {
    // The stretches also hold what the checks read around a run: the neighbouring number,
    // ordinal and decade words, a date's month and day, and an amount's "$" and figures.
    return WordStretches::format(
        text,
        [](std::u16string_view word) {
            return NumberNeighbours::isContextWord(word) ||
                   SpokenDateTimeFormatter::isMonth(word) || isDigits(word);
        },
        [](char16_t c) { return c == u',' || c == u'.' || WordStretches::isSpaceOrHyphen(c); },
        isNumberWord, formatEveryPosition, [](char16_t c) { return c == u'$'; });
}

icu::UnicodeString SpokenNumberFormatter::formatEveryPosition(const icu::UnicodeString& text) {
    return runExpression().replacingAll(
        text, [](const icu::UnicodeString& source, const text::RegexMatch& match) {
            const auto& whole = match.range();
            const icu::UnicodeString spoken(source, whole.start, whole.length);
            const auto value = SpokenNumbers::parseCardinal(
                SpokenNumbers::tokens(text::toUtf8(source, whole.start, whole.length)));
            if (!value || *value < minimumValue) {
                return spoken;
            }
            // A run is written whole or not at all: one that is only part of a longer spoken
            // number, or the cents of an amount said without "cents", stays as spoken.
            if (NumberNeighbours::goesOnBefore(source, whole.start) ||
                NumberNeighbours::goesOnAfter(source, whole.end()) ||
                followsAmount(source, whole.start)) {
                return spoken;
            }
            // The year of a date has no thousands separator.
            if (*value >= 1000 && *value <= 9999 && followsMonthAndDay(source, whole.start)) {
                return text::toUtf16(std::to_string(*value));
            }
            return text::toUtf16(grouped(*value));
        });
}

std::string SpokenNumberFormatter::grouped(std::int64_t value) {
    const std::string digits = std::to_string(value < 0 ? 0 : value);
    if (digits.size() < 4) {
        return digits;
    }
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    const std::size_t lead = digits.size() % 3;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && i >= lead && (i - lead) % 3 == 0) {
            out.push_back(',');
        }
        out.push_back(digits[i]);
    }
    return out;
}

} // namespace orlune
