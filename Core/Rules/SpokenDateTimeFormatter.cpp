/*
 * Writes spoken times, "o'clock" hours and month days as figures, in three passes that each read
 * the previous one's result. A pass finds candidates with a regular expression, turns the words
 * into numbers and checks both the range and the neighbouring words; a candidate that fails stays
 * as spoken. format() limits each pass to stretches of fitting words, so the word tests there must
 * accept whatever the expressions and neighbour checks need. The patterns and tables are built on
 * first use and then only read.
 */
#include "Core/Rules/SpokenDateTimeFormatter.hpp"

#include "Core/Rules/CaselessRegex.hpp"
#include "Core/Rules/NumberNeighbours.hpp"
#include "Core/Rules/RuleText.hpp"
#include "Core/Rules/SpokenCurrencyFormatter.hpp"
#include "Core/Rules/SpokenNumbers.hpp"
#include "Core/Rules/WordStretches.hpp"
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

// Alternatives in a regular expression are tried from left to right, so longer words go first:
// "sixteen" is tried before "six". The stable sort keeps words of equal length in their given
// order. With escape set, each word is quoted and matches literally.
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

// Matches runs of cardinal and ordinal words, which may be far more than a day, as in "fourth two
// thousand twelve". datePass() decides how many of them make the day.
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

// Group 1 is the hour, group 2 the optional minutes, group 3 the "am" or "pm"; formatTime() relies
// on these numbers. The closing word boundary leaves a final period outside the match unless a
// word character follows it, so "six a.m. today" becomes "6 AM. today".
const CaselessRegex& timeExpression() {
    static const CaselessRegex expression("\\b(" + hourPattern() + ")(?:\\s+(" +
                                          SpokenNumbers::runPattern() + "))?\\s+" +
                                          "(a\\.?\\s*m\\.?|p\\.?\\s*m\\.?)" + "\\b");
    return expression;
}

// Accepts "o'clock", "oclock" and "o clock" alike.
const CaselessRegex& oclockExpression() {
    static const CaselessRegex expression("\\b(" + hourPattern() + ")\\s+o'?\\s*clock\\b");
    return expression;
}

// Group 1 is the month, group 2 the day words. The months must be the same as in isMonth(), which
// decides where format() runs this expression at all.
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
    // Two characters can only be the bare "am" or "pm", since "a.m" and "a m" are longer; the
    // first letter then rules out "pm".
    if (meridiem.length != 2 ||
        (source.charAt(meridiem.start) != u'a' && source.charAt(meridiem.start) != u'A')) {
        return false;
    }
    int32_t i = match.range().end();
    if (i >= source.length() || !text::isWhitespace(source.char32At(i))) {
        return false;
    }
    while (i < source.length() && text::isWhitespace(source.char32At(i))) {
        // One unit per step is enough, as no white space character needs a surrogate pair.
        ++i;
    }
    if (i >= source.length() || (source.charAt(i) != u'I' && source.charAt(i) != u'i')) {
        return false;
    }
    // The "I" must be a word of its own: "am I" is the verb, while in "six am in" the "i" only
    // begins another word.
    const int32_t after = i + 1;
    if (after >= source.length()) {
        return true;
    }
    const UChar32 next = source.char32At(after);
    return !(text::isAlphanumeric(next) || next == u'_');
}

// Gives 0 when the words name no hour, which is unambiguous because the table holds 1 to 12.
std::int64_t hourOf(const icu::UnicodeString& source, const text::RegexMatch::Range& range) {
    const auto it =
        hourWords().find(RuleText::lowered(text::toUtf8(source, range.start, range.length)));
    return it == hourWords().end() ? 0 : it->second;
}

icu::UnicodeString whole(const icu::UnicodeString& source, const text::RegexMatch& match) {
    return icu::UnicodeString(source, match.range().start, match.range().length);
}

bool isNumberWord(std::u16string_view word) {
    static const WordStretches::Words words(SpokenNumbers::numberWords());
    return words.contains(word);
}

// Must list the same words as hourWords(); an hour missing here could keep format() from finding a
// time that formatEveryPosition() rewrites.
bool isHourWord(std::u16string_view word) {
    static const WordStretches::Words words{"one",   "two",   "three", "four", "five",   "six",
                                            "seven", "eight", "nine",  "ten",  "eleven", "twelve"};
    return words.contains(word);
}

bool isDayWord(std::u16string_view word) {
    static const WordStretches::Words ordinals = [] {
        std::vector<std::string> keys;
        for (const auto& [key, value] : SpokenNumbers::ordinalUnits()) {
            keys.push_back(key);
        }
        return WordStretches::Words(keys);
    }();
    return isNumberWord(word) || ordinals.contains(word);
}

// A period ends a time match only when a word character follows it; such a text is
// formatted whole, so that every other period can lie between the words of a stretch.
bool hasPeriodBeforeWord(const icu::UnicodeString& text) {
    // A period at the very end of the text has nothing after it and does not count, and an empty
    // text gives false. "six a.m." gives true through the first period, which stands before "m".
    for (int32_t i = 0; i + 1 < text.length(); ++i) {
        if (text.charAt(i) == u'.' && WordStretches::isAsciiWordUnit(text.charAt(i + 1))) {
            return true;
        }
    }
    return false;
}

icu::UnicodeString timePass(const icu::UnicodeString& text);
icu::UnicodeString oclockPass(const icu::UnicodeString& text);
icu::UnicodeString datePass(const icu::UnicodeString& text);

} // namespace

std::optional<icu::UnicodeString>
SpokenDateTimeFormatter::formatTime(const icu::UnicodeString& source,
                                    const text::RegexMatch& match) {
    // Four groups are the whole match and the three captures. An empty result here and below tells
    // timePass() to leave the words as spoken.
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
    // "twenty three pm", "one hundred five pm": the hour word ends another number.
    if (NumberNeighbours::goesOnBefore(source, match.range(1).start)) {
        return std::nullopt;
    }
    // The expression allows only "a" or "p" as the first letter, so it alone decides the suffix,
    // however the rest is written.
    const UChar first = source.charAt(match.range(3).start);
    const std::string suffix = (first == u'p' || first == u'P') ? "PM" : "AM";
    if (match.range(2).found()) {
        const auto& minutesRange = match.range(2);
        const auto minutes = SpokenNumbers::parseCardinal(
            SpokenNumbers::tokens(text::toUtf8(source, minutesRange.start, minutesRange.length)));
        // "six seventy pm" gives 70 minutes and is refused as a whole rather than cut down to its
        // hour.
        if (!minutes || *minutes < 0 || *minutes > 59) {
            return std::nullopt;
        }
        // Minutes are padded, so "six five pm" becomes "6:05 PM" and "six thirty pm" becomes "6:30
        // PM".
        return text::toUtf16(std::to_string(hour) + ":" +
                             SpokenCurrencyFormatter::twoDigits(*minutes) + " " + suffix);
    }
    return text::toUtf16(std::to_string(hour) + " " + suffix);
}

bool SpokenDateTimeFormatter::isMonth(std::u16string_view word) {
    static const WordStretches::Words words{"january", "february", "march",   "april",
                                            "june",    "july",     "august",  "september",
                                            "october", "november", "december"};
    return words.contains(word);
}

std::string SpokenDateTimeFormatter::format(std::string_view text) const {
    return text::toUtf8(format(text::toUtf16(text)));
}

icu::UnicodeString SpokenDateTimeFormatter::format(const icu::UnicodeString& text) const {
    // Each pass runs only over the stretches of words its expression can match.
    const icu::UnicodeString timed =
        hasPeriodBeforeWord(text)
            ? timePass(text)
            : WordStretches::format(
                  text,
                  [](std::u16string_view word) {
                      // "i" keeps the word after a bare "am" in the stretch: the verb check
                      // reads it.
                      return word == u"a" || word == u"p" || word == u"m" || word == u"am" ||
                             word == u"pm" || word == u"i" || NumberNeighbours::isContextWord(word);
                  },
                  [](char16_t c) {
                      // The period keeps "a. m" in one stretch, and the hyphen does the same for
                      // numbers such as "twenty-five".
                      return c == u'.' || c == u'-' || WordStretches::isAsciiSpace(c);
                  },
                  [](std::u16string_view word) {
                      // A match ends in one of these words; "m" stands for the letters spoken
                      // apart, as in "six p m".
                      return word == u"am" || word == u"pm" || word == u"m";
                  },
                  timePass);
    const icu::UnicodeString clocked = WordStretches::format(
        timed,
        [](std::u16string_view word) {
            // The apostrophe counts as a gap below, so "o'clock" arrives as the two words "o" and
            // "clock" and both must be accepted.
            return word == u"o" || word == u"clock" || word == u"oclock" || isHourWord(word) ||
                   NumberNeighbours::isContextWord(word);
        },
        [](char16_t c) { return c == u'\'' || WordStretches::isSpaceOrHyphen(c); },
        [](std::u16string_view word) { return word == u"clock" || word == u"oclock"; }, oclockPass);
    return WordStretches::format(
        clocked,
        [](std::u16string_view word) {
            // Number words around the date stay in the stretch, because datePass() has to see
            // whether the day goes on as a longer number.
            return isMonth(word) || isDayWord(word) || NumberNeighbours::isContextWord(word);
        },
        WordStretches::isSpaceOrHyphen, SpokenDateTimeFormatter::isMonth, datePass);
}

// Runs the passes in the order used by format(), since each one works on text the one before may
// have changed.
icu::UnicodeString SpokenDateTimeFormatter::formatEveryPosition(const icu::UnicodeString& text) {
    return datePass(oclockPass(timePass(text)));
}

namespace {

icu::UnicodeString timePass(const icu::UnicodeString& text) {
    return timeExpression().replacingAll(text, [](const icu::UnicodeString& source,
                                                  const text::RegexMatch& match) {
        return SpokenDateTimeFormatter::formatTime(source, match).value_or(whole(source, match));
    });
}

icu::UnicodeString oclockPass(const icu::UnicodeString& text) {
    return oclockExpression().replacingAll(
        text, [](const icu::UnicodeString& source, const text::RegexMatch& match) {
            const std::int64_t hour = hourOf(source, match.range(1));
            // "twenty five o'clock" matches from "five" on; the check before the hour keeps it
            // from becoming "twenty 5 o'clock".
            if (hour == 0 || NumberNeighbours::goesOnBefore(source, match.range(1).start)) {
                return whole(source, match);
            }
            return text::toUtf16(std::to_string(hour) + " o'clock");
        });
}

icu::UnicodeString datePass(const icu::UnicodeString& text) {
    return dateExpression().replacingAll(
        text, [](const icu::UnicodeString& source, const text::RegexMatch& match) {
            if (match.groups.size() < 3 || !match.range(1).found() || !match.range(2).found()) {
                return whole(source, match);
            }
            // The day is the longest run of leading day words that makes a day: all of them, or
            // words that end with an ordinal, after which the rest ("two thousand twelve") is
            // another number, left for the number pass. A cardinal day followed by more number
            // words ("july twenty twenty") cannot be told from a year and stays as spoken.
            const auto words = SpokenNumbers::tokenRanges(source, match.range(2));
            std::optional<std::int64_t> day;
            std::size_t taken = words.size();
            // For "july fourth two thousand twelve" the run shrinks from four words to one, where
            // "fourth" gives 4, and the result is "july 4 two thousand twelve".
            for (; taken > 0; --taken) {
                std::vector<std::string> tokens;
                for (std::size_t k = 0; k < taken; ++k) {
                    tokens.push_back(
                        RuleText::lowered(text::toUtf8(source, words[k].start, words[k].length)));
                }
                day = SpokenNumbers::parseOrdinal(tokens);
                // A cardinal counts only when it uses all the words. Otherwise "july twenty
                // twenty" would shrink to "twenty" and become the 20th.
                if (!day && taken == words.size()) {
                    day = SpokenNumbers::parseCardinal(tokens);
                }
                if (day && *day >= 1 && *day <= 31) {
                    break;
                }
                // Clears a value outside 1 to 31, so that after the last round "june forty" leaves
                // no day instead of 40.
                day.reset();
            }
            if (!day) {
                return whole(source, match);
            }
            // A day was found, so taken is at least 1 and the index is valid.
            const int32_t dayEnd = words[taken - 1].end();
            // Asked only when the day used all the words; after a shorter run the words that
            // follow are already known to be another number.
            if (taken == words.size() && NumberNeighbours::goesOnAfter(source, dayEnd)) {
                return whole(source, match);
            }
            // The month is copied from the source and keeps its letter case: "July fifth" becomes
            // "July 5", without an ordinal ending.
            icu::UnicodeString out(source, match.range(1).start, match.range(1).length);
            out.append(u' ');
            out.append(text::toUtf16(std::to_string(*day)));
            // Puts back the matched words the day did not use, with their own spacing; nothing is
            // added when all were taken.
            out.append(source, dayEnd, match.range().end() - dayEnd);
            return out;
        });
}

} // namespace

} // namespace orlune
