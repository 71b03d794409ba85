#include "Core/Rules/SpokenDateTimeFormatter.hpp"

#include "Core/Rules/CaselessRegex.hpp"
#include "Core/Rules/RuleText.hpp"
#include "Core/Rules/SpokenCurrencyFormatter.hpp"
#include "Core/Rules/SpokenNumbers.hpp"
#include "Core/Text/CharacterClass.hpp"
#include "Core/Text/Regex.hpp"
#include "Core/Text/Utf16.hpp"

#include <algorithm>
#include <vector>

namespace orlune {

namespace {

const SpokenNumbers::Table& hourWords() {
    static const SpokenNumbers::Table table{
        {"one", 1},   {"two", 2},   {"three", 3}, {"four", 4}, {"five", 5},    {"six", 6},
        {"seven", 7}, {"eight", 8}, {"nine", 9},  {"ten", 10}, {"eleven", 11}, {"twelve", 12}};
    return table;
}

std::string longestFirst(std::vector<std::string> words, bool escape) {
    std::stable_sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
        return a.size() > b.size();
    });
    std::string out = "(?:";
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            out += '|';
        }
        out += escape ? text::Regex::escapedPattern(words[i]) : words[i];
    }
    return out + ")";
}

const std::string& hourPattern() {
    static const std::string pattern = [] {
        std::vector<std::string> words;
        for (const auto& [word, hour] : hourWords()) {
            words.push_back(word);
        }
        return longestFirst(words, false);
    }();
    return pattern;
}

const std::string& dayPattern() {
    static const std::string pattern = [] {
        std::vector<std::string> words(SpokenNumbers::numberWords().begin(),
                                       SpokenNumbers::numberWords().end());
        for (const auto& [word, value] : SpokenNumbers::ordinalUnits()) {
            words.push_back(word);
        }
        const std::string d = longestFirst(words, true);
        // A hyphen joins day words as a space does ("twenty-first").
        return d + "(?:(?:\\s+|-)" + d + ")*";
    }();
    return pattern;
}

const CaselessRegex& timeExpression() {
    static const CaselessRegex expression("\\b(" + hourPattern() + ")(?:\\s+(" +
                                          SpokenNumbers::runPattern() + "))?\\s+" +
                                          "(a\\.?\\s*m\\.?|p\\.?\\s*m\\.?)" + "\\b");
    return expression;
}

const CaselessRegex& oclockExpression() {
    static const CaselessRegex expression("\\b(" + hourPattern() + ")\\s+o'?\\s*clock\\b");
    return expression;
}

const CaselessRegex& dateExpression() {
    static const CaselessRegex expression(
        "\\b(january|february|march|april|june|july|august|september|october|november|december)"
        "\\s+(" +
        dayPattern() + ")\\b");
    return expression;
}

// The verb "am" before "I" ("which one am I") is no meridiem: only the bare word, not "a.m.".
bool isVerbAmBeforeI(const icu::UnicodeString& source, const text::RegexMatch& match) {
    const auto& meridiem = match.range(3);
    if (meridiem.length != 2 ||
        (source.charAt(meridiem.start) != u'a' && source.charAt(meridiem.start) != u'A')) {
        return false;
    }
    int32_t i = match.range().end();
    if (i >= source.length() || !text::isWhitespace(source.char32At(i))) {
        return false;
    }
    while (i < source.length() && text::isWhitespace(source.char32At(i))) {
        ++i;
    }
    if (i >= source.length() || (source.charAt(i) != u'I' && source.charAt(i) != u'i')) {
        return false;
    }
    const int32_t after = i + 1;
    if (after >= source.length()) {
        return true;
    }
    const UChar32 next = source.char32At(after);
    return !(text::isAlphanumeric(next) || next == u'_' || next == u'\'' || next == 0x2019);
}

std::int64_t hourOf(const icu::UnicodeString& source, const text::RegexMatch::Range& range) {
    const auto it =
        hourWords().find(RuleText::lowered(text::toUtf8(source, range.start, range.length)));
    return it == hourWords().end() ? 0 : it->second;
}

icu::UnicodeString whole(const icu::UnicodeString& source, const text::RegexMatch& match) {
    return icu::UnicodeString(source, match.range().start, match.range().length);
}

} // namespace

std::optional<icu::UnicodeString>
SpokenDateTimeFormatter::formatTime(const icu::UnicodeString& source,
                                    const text::RegexMatch& match) {
    if (match.groups.size() < 4 || !match.range(1).found()) {
        return std::nullopt;
    }
    const std::int64_t hour = hourOf(source, match.range(1));
    if (hour == 0 || !match.range(3).found()) {
        return std::nullopt;
    }
    if (isVerbAmBeforeI(source, match)) {
        return std::nullopt;
    }
    const UChar first = source.charAt(match.range(3).start);
    const std::string suffix = (first == u'p' || first == u'P') ? "PM" : "AM";
    if (match.range(2).found()) {
        const auto& minutesRange = match.range(2);
        const auto minutes = SpokenNumbers::parseCardinal(
            SpokenNumbers::tokens(text::toUtf8(source, minutesRange.start, minutesRange.length)));
        if (!minutes || *minutes < 0 || *minutes > 59) {
            return std::nullopt;
        }
        return text::toUtf16(std::to_string(hour) + ":" +
                             SpokenCurrencyFormatter::twoDigits(*minutes) + " " + suffix);
    }
    return text::toUtf16(std::to_string(hour) + " " + suffix);
}

std::string SpokenDateTimeFormatter::format(std::string_view text) const {
    return text::toUtf8(format(text::toUtf16(text)));
}

icu::UnicodeString SpokenDateTimeFormatter::format(const icu::UnicodeString& text) const {
    const icu::UnicodeString timed = timeExpression().replacingAll(
        text, [](const icu::UnicodeString& source, const text::RegexMatch& match) {
            return formatTime(source, match).value_or(whole(source, match));
        });
    const icu::UnicodeString clocked = oclockExpression().replacingAll(
        timed, [](const icu::UnicodeString& source, const text::RegexMatch& match) {
            const std::int64_t hour = hourOf(source, match.range(1));
            if (hour == 0) {
                return whole(source, match);
            }
            return text::toUtf16(std::to_string(hour) + " o'clock");
        });
    return dateExpression().replacingAll(
        clocked, [](const icu::UnicodeString& source, const text::RegexMatch& match) {
            if (match.groups.size() < 3 || !match.range(1).found() || !match.range(2).found()) {
                return whole(source, match);
            }
            const auto& dayRange = match.range(2);
            const auto words =
                SpokenNumbers::tokens(text::toUtf8(source, dayRange.start, dayRange.length));
            auto day = SpokenNumbers::parseOrdinal(words);
            if (!day) {
                day = SpokenNumbers::parseCardinal(words);
            }
            if (!day || *day < 1 || *day > 31) {
                return whole(source, match);
            }
            icu::UnicodeString out(source, match.range(1).start, match.range(1).length);
            out.append(u' ');
            out.append(text::toUtf16(std::to_string(*day)));
            return out;
        });
}

} // namespace orlune
