/*
 * Keeps the English number words in tables and derives from them a pattern for runs of such words,
 * a tokenizer and parsers that turn the tokens into a value. The parsers return nothing when the
 * words do not form one number, so a caller can leave the text as spoken. canFollow() works on
 * pairs of neighbouring words by kind instead of value, and therefore also covers words the
 * parsers have no value for. The tables are function-local statics, built on first use and only
 * read afterwards.
 */
#include "Core/Rules/SpokenNumbers.hpp"

#include "Core/Rules/RuleText.hpp"
#include "Core/Text/Regex.hpp"

#include <algorithm>
#include <initializer_list>

namespace orlune {

// Both "zero" and "oh" are worth 0, and the parser and canFollow() treat that value apart from the
// other units.
const SpokenNumbers::Table& SpokenNumbers::units() {
    static const Table table{{"zero", 0},  {"oh", 0},    {"one", 1},  {"two", 2},
                             {"three", 3}, {"four", 4},  {"five", 5}, {"six", 6},
                             {"seven", 7}, {"eight", 8}, {"nine", 9}};
    return table;
}

const SpokenNumbers::Table& SpokenNumbers::teens() {
    static const Table table{{"ten", 10},      {"eleven", 11},  {"twelve", 12},  {"thirteen", 13},
                             {"fourteen", 14}, {"fifteen", 15}, {"sixteen", 16}, {"seventeen", 17},
                             {"eighteen", 18}, {"nineteen", 19}};
    return table;
}

const SpokenNumbers::Table& SpokenNumbers::tens() {
    static const Table table{{"twenty", 20}, {"thirty", 30},  {"forty", 40},  {"fifty", 50},
                             {"sixty", 60},  {"seventy", 70}, {"eighty", 80}, {"ninety", 90}};
    return table;
}

// Stops at "billion". The words in largerMagnitudes() have no value here, so they are not part of
// a run and parseCardinal() refuses them.
const SpokenNumbers::Table& SpokenNumbers::magnitudes() {
    static const Table table{
        {"thousand", 1'000}, {"million", 1'000'000}, {"billion", 1'000'000'000}};
    return table;
}

// Holds the ordinals that parseOrdinal() can value. "fortieth" or "hundredth" is known to
// ordinalKinds() by kind only.
const SpokenNumbers::Table& SpokenNumbers::ordinalUnits() {
    static const Table table{{"first", 1},       {"second", 2},       {"third", 3},
                             {"fourth", 4},      {"fifth", 5},        {"sixth", 6},
                             {"seventh", 7},     {"eighth", 8},       {"ninth", 9},
                             {"tenth", 10},      {"eleventh", 11},    {"twelfth", 12},
                             {"thirteenth", 13}, {"fourteenth", 14},  {"fifteenth", 15},
                             {"sixteenth", 16},  {"seventeenth", 17}, {"eighteenth", 18},
                             {"nineteenth", 19}, {"twentieth", 20},   {"thirtieth", 30}};
    return table;
}

const std::set<std::string, std::less<>>& SpokenNumbers::numberWords() {
    static const auto words = [] {
        std::set<std::string, std::less<>> out;
        for (const Table* table : {&units(), &teens(), &tens(), &magnitudes()}) {
            for (const auto& [word, value] : *table) {
                out.insert(word);
            }
        }
        // In no table, because it multiplies the group before it instead of adding a value.
        out.insert("hundred");
        return out;
    }();
    return words;
}

const std::string& SpokenNumbers::runPattern() {
    static const std::string pattern = [] {
        std::vector<std::string> words(numberWords().begin(), numberWords().end());
        // The pattern has no word boundaries of its own, so "seventeen" must be tried before
        // "seven", or the shorter word would match inside the longer one.
        std::stable_sort(
            words.begin(), words.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
        std::string alternatives;
        for (const auto& word : words) {
            if (!alternatives.empty()) {
                alternatives += '|';
            }
            alternatives += text::Regex::escapedPattern(word);
        }
        const std::string one = "(?:" + alternatives + ")";
        // A hyphen joins number words as a space does, so "twenty-five" is one run.
        return one + "(?:(?:\\s+(?:and\\s+)?|-)" + one + ")*";
    }();
    return pattern;
}

std::vector<std::string> SpokenNumbers::tokens(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ' || text[i] == '\t' || text[i] == '-' ||
            text[i] == '\n') {
            // Neighbouring separators leave nothing between them and add no empty token.
            if (i > start) {
                out.push_back(RuleText::lowered(text.substr(start, i - start)));
            }
            start = i + 1;
        }
    }
    return out;
}

// Splits at the same four characters as tokens(), so the nth range belongs to the nth token of the
// same stretch; the two sets must stay alike. Offsets are UTF-16 positions in the whole text, not
// relative to the range.
std::vector<text::RegexMatch::Range>
SpokenNumbers::tokenRanges(const icu::UnicodeString& text, const text::RegexMatch::Range& range) {
    const auto isBreak = [](UChar c) { return c == u' ' || c == u'\t' || c == u'-' || c == u'\n'; };
    std::vector<text::RegexMatch::Range> out;
    int32_t i = range.start;
    while (i < range.end()) {
        if (isBreak(text.charAt(i))) {
            ++i;
            continue;
        }
        int32_t end = i;
        while (end < range.end() && !isBreak(text.charAt(end))) {
            ++end;
        }
        out.push_back({i, end - i});
        i = end;
    }
    return out;
}

// Adds up the open group in `current` and moves it into `total` at each magnitude. For "two
// thousand three hundred and five", "two" sets current to 2, "thousand" makes total 2000 and
// current 0, then current goes 3, 300, 305, and the result is 2305. `last` holds the kind of the
// previous number word and decides what may come next. An empty list gives nothing.
std::optional<std::int64_t> SpokenNumbers::parseCardinal(const std::vector<std::string>& words) {
    enum class Kind { none, unit, teen, tens, hundred, magnitude };
    std::int64_t total = 0;
    std::int64_t current = 0;
    bool seen = false;
    Kind last = Kind::none;
    bool pendingAnd = false;
    for (const auto& raw : words) {
        const std::string word = RuleText::lowered(raw);
        // Leaves `last` alone, so the word after "and" is judged against the number word before
        // it: "five and six" is refused like "five six". An "and" with no number word before it is
        // refused at once, and one at the end is caught by `pendingAnd` after the loop.
        if (word == "and") {
            if (!seen) {
                return std::nullopt;
            }
            pendingAnd = true;
            continue;
        }
        pendingAnd = false;
        if (const auto it = units().find(word); it != units().end()) {
            const std::int64_t v = it->second;
            // Digits read out one by one, such as "one two", must not be summed to 3. A zero is
            // refused after a tens word, as in "twenty oh".
            if (last == Kind::unit || last == Kind::teen || (last == Kind::tens && v == 0)) {
                return std::nullopt;
            }
            if (__builtin_add_overflow(current, v, &current)) {
                return std::nullopt;
            }
            seen = true;
            last = Kind::unit;
        } else if (const auto teen = teens().find(word); teen != teens().end()) {
            // A teen can open a group or follow "hundred" or a magnitude. "twenty twelve" is thus
            // refused and not read as 32; the tens branch has the same rule, which refuses
            // "nineteen eighty".
            if (last != Kind::none && last != Kind::hundred && last != Kind::magnitude) {
                return std::nullopt;
            }
            if (__builtin_add_overflow(current, teen->second, &current)) {
                return std::nullopt;
            }
            seen = true;
            last = Kind::teen;
        } else if (const auto ten = tens().find(word); ten != tens().end()) {
            if (last != Kind::none && last != Kind::hundred && last != Kind::magnitude) {
                return std::nullopt;
            }
            if (__builtin_add_overflow(current, ten->second, &current)) {
                return std::nullopt;
            }
            seen = true;
            last = Kind::tens;
        } else if (word == "hundred") {
            // Takes a group of 1 to 99, so "twelve hundred" is 1200 and "twenty five hundred" is
            // 2500. The word alone, after a zero or right after a magnitude is refused.
            if (!seen || (last != Kind::unit && last != Kind::teen && last != Kind::tens) ||
                current < 1 || current > 99) {
                return std::nullopt;
            }
            current *= 100;
            last = Kind::hundred;
        } else if (const auto mag = magnitudes().find(word); mag != magnitudes().end()) {
            // A magnitude needs a group to multiply. This refuses "thousand" alone and "two
            // thousand million", where the first magnitude has already reset current to 0.
            if (current < 1) {
                return std::nullopt;
            }
            std::int64_t product = 0;
            if (__builtin_mul_overflow(current, mag->second, &product) ||
                __builtin_add_overflow(total, product, &total)) {
                return std::nullopt;
            }
            current = 0;
            seen = true;
            last = Kind::magnitude;
        } else {
            return std::nullopt;
        }
    }
    if (!seen || pendingAnd) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    if (__builtin_add_overflow(total, current, &value)) {
        return std::nullopt;
    }
    return value;
}

// The last word must be the ordinal, and the words before it must parse as a cardinal by
// themselves; the two values are added. "twenty first" is 20 + 1 = 21.
std::optional<std::int64_t> SpokenNumbers::parseOrdinal(const std::vector<std::string>& words) {
    if (words.empty()) {
        return std::nullopt;
    }
    const auto it = ordinalUnits().find(RuleText::lowered(words.back()));
    if (it == ordinalUnits().end()) {
        return std::nullopt;
    }
    if (words.size() == 1) {
        return it->second;
    }
    const std::vector<std::string> head(words.begin(), words.end() - 1);
    const auto base = parseCardinal(head);
    std::int64_t value = 0;
    if (!base || __builtin_add_overflow(*base, it->second, &value)) {
        return std::nullopt;
    }
    return value;
}

namespace {

// Zero is a kind of its own because, unlike a unit, it cannot follow a tens word.
enum class WordKind { none, zero, unit, teen, tens, hundred, magnitude };

const std::map<std::string, WordKind, std::less<>>& ordinalKinds() {
    static const auto kinds = [] {
        std::map<std::string, WordKind, std::less<>> out;
        for (const auto& [word, value] : SpokenNumbers::ordinalUnits()) {
            // The value picks the kind: "ninth" (9) is a unit, "tenth" (10) a teen, "twentieth"
            // (20) a tens word.
            out.emplace(word, value < 10   ? WordKind::unit
                              : value < 20 ? WordKind::teen
                                           : WordKind::tens);
        }
        for (const char* word :
             {"fortieth", "fiftieth", "sixtieth", "seventieth", "eightieth", "ninetieth"}) {
            out.emplace(word, WordKind::tens);
        }
        out.emplace("hundredth", WordKind::hundred);
        for (const char* word : {"thousandth", "millionth", "billionth", "trillionth"}) {
            out.emplace(word, WordKind::magnitude);
        }
        return out;
    }();
    return kinds;
}

// Tells more than the parser accepts: "trillion" counts as a magnitude here, so a run in front of
// it can be recognised as part of a longer number.
WordKind cardinalKind(std::string_view word) {
    if (const auto it = SpokenNumbers::units().find(word); it != SpokenNumbers::units().end()) {
        return it->second == 0 ? WordKind::zero : WordKind::unit;
    }
    if (SpokenNumbers::teens().count(word) > 0) {
        return WordKind::teen;
    }
    if (SpokenNumbers::tens().count(word) > 0) {
        return WordKind::tens;
    }
    if (word == "hundred") {
        return WordKind::hundred;
    }
    if (SpokenNumbers::magnitudes().count(word) > 0 ||
        SpokenNumbers::largerMagnitudes().count(word) > 0) {
        return WordKind::magnitude;
    }
    return WordKind::none;
}

} // namespace

// Wider than the keys of ordinalUnits(), as it includes the ordinals that have a kind but no
// value.
const std::set<std::string, std::less<>>& SpokenNumbers::ordinalWords() {
    static const auto words = [] {
        std::set<std::string, std::less<>> out;
        for (const auto& [word, kind] : ordinalKinds()) {
            out.insert(word);
        }
        return out;
    }();
    return words;
}

// In neither the cardinal nor the ordinal kinds, so canFollow() answers false for these words on
// either side.
const std::set<std::string, std::less<>>& SpokenNumbers::decadeWords() {
    static const std::set<std::string, std::less<>> words{"twenties", "thirties", "forties",
                                                          "fifties",  "sixties",  "seventies",
                                                          "eighties", "nineties"};
    return words;
}

const std::set<std::string, std::less<>>& SpokenNumbers::largerMagnitudes() {
    static const std::set<std::string, std::less<>> words{"trillion", "quadrillion", "quintillion"};
    return words;
}

// Whether `next` can continue a number whose latest word is `prev`. `next` may be an ordinal,
// `prev` may not: "twenty" then "fifth" is true, "five" then "twenty" is false. "and" has no kind
// and gives false, so a caller has to step over it first.
bool SpokenNumbers::canFollow(std::string_view prev, std::string_view next) {
    const WordKind before = cardinalKind(prev);
    WordKind after = cardinalKind(next);
    if (after == WordKind::none) {
        const auto it = ordinalKinds().find(next);
        if (it == ordinalKinds().end()) {
            return false;
        }
        after = it->second;
    }
    const auto in = [before](std::initializer_list<WordKind> kinds) {
        return std::find(kinds.begin(), kinds.end(), before) != kinds.end();
    };
    // Lists for each kind what may stand before it, in line with the order parseCardinal()
    // accepts. Zero shares the row of teens and tens because it is refused after a tens word, and
    // a magnitude cannot directly follow another one.
    switch (after) {
    case WordKind::zero:
    case WordKind::teen:
    case WordKind::tens:
        return in({WordKind::hundred, WordKind::magnitude});
    case WordKind::unit:
        return in({WordKind::tens, WordKind::hundred, WordKind::magnitude});
    case WordKind::hundred:
        return in({WordKind::unit, WordKind::teen, WordKind::tens});
    case WordKind::magnitude:
        return in({WordKind::unit, WordKind::teen, WordKind::tens, WordKind::hundred});
    case WordKind::none:
        return false;
    }
    return false;
}

} // namespace orlune
