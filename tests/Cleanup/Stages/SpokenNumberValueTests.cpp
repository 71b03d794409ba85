// Every figure that the standard cleanup writes must say exactly what the words it replaced
// said, and must stand for a whole spoken number, never part of one. The words are read by a
// small listener written here, apart from the cleanup's own number tables, over generated
// dictations full of number phrases: cardinals, ordinals, dates with years, amounts, phone
// numbers, decimals, decades and numbers beyond the magnitudes the cleanup knows.
#include "Cleanup/Stages/StandardCleanup.hpp"
#include "Core/Async/RunBlocking.hpp"
#include "Core/Log/LogCapture.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orlune {
namespace {

using Words = std::vector<std::string>;

// How a listener reads English number words.
class Listener {
public:
    // A cardinal made of all the words: groups below a thousand, each but the last followed by
    // a strictly smaller magnitude, "and" only after "hundred" or a magnitude.
    static std::optional<std::int64_t> cardinal(const Words& tokens) {
        // Splitting first lets "twenty-five" and "twenty five" read alike, so the positions below
        // count single words, not tokens.
        const Words w = split(tokens);
        // Zero is a number only when it stands alone. belowHundred refuses a zero unit, so "twenty
        // zero" or "one hundred zero" never reads as a cardinal.
        if (w.size() == 1 && (w[0] == "zero" || w[0] == "oh")) {
            return 0;
        }
        std::int64_t total = 0;
        // Starting at the largest value lets the first magnitude pass the "strictly smaller" test,
        // whichever one it is.
        std::int64_t lastMagnitude = INT64_MAX;
        std::size_t i = 0;
        bool afterMagnitude = false;
        while (i < w.size()) {
            // Only the "and" after a magnitude is skipped here; the one after "hundred" belongs to
            // belowThousand. A trailing "and" still fails, because the next group read finds no
            // words.
            if (afterMagnitude && w[i] == "and") {
                ++i;
            }
            const auto group = belowThousand(w, i);
            if (!group) {
                return std::nullopt;
            }
            i = group->second;
            const auto magnitude = i < w.size() ? magnitudes().find(w[i]) : magnitudes().end();
            // A magnitude that is not smaller than the last one is left unread, so the words are
            // refused. In "one thousand two million" the 2 is added as a last group, but "million"
            // remains and the result is nullopt.
            if (magnitude != magnitudes().end() && magnitude->second < lastMagnitude) {
                total += group->first * magnitude->second;
                lastMagnitude = magnitude->second;
                afterMagnitude = true;
                ++i;
                continue;
            }
            // A group with no usable magnitude after it must be the end. "twenty twenty" reads 20
            // and stops at position 1 of 2, so it is no cardinal.
            total += group->first;
            return i == w.size() ? std::optional<std::int64_t>(total) : std::nullopt;
        }
        // Reached when the words run out right after a magnitude ("two thousand"). An empty list
        // also comes here, with afterMagnitude still false, and gives nullopt.
        return afterMagnitude ? std::optional<std::int64_t>(total) : std::nullopt;
    }

    // An ordinal: a cardinal whose last word is said as an ordinal ("twenty first").
    static std::optional<std::int64_t> ordinal(const Words& tokens) {
        Words w = split(tokens);
        if (w.empty()) {
            return std::nullopt;
        }
        // Only the last word may be an ordinal. Swapping it for its plain form lets cardinal do
        // the rest: "two hundredth" becomes "two hundred" and gives 200, while "hundredth" alone
        // becomes "hundred" and fails for want of a number before it.
        const auto it = ordinals().find(w.back());
        if (it == ordinals().end()) {
            return std::nullopt;
        }
        w.back() = it->second;
        return cardinal(w);
    }

    // A year from 1000 to 2099 said in two parts: "nineteen ninety nine", "twenty twenty",
    // "twenty oh five", "nineteen hundred".
    static std::optional<std::int64_t> year(const Words& tokens) {
        const Words w = split(tokens);
        // The first part must be 10 to 20. "twenty twenty" yields 20 here, because the second
        // "twenty" is not a unit that could join the first; "twenty five ten" yields 25 and is
        // refused.
        const auto century = belowHundred(w, 0);
        if (!century || century->first < 10 || century->first > 20) {
            return std::nullopt;
        }
        std::size_t i = century->second;
        if (i + 1 == w.size() && w[i] == "hundred") {
            return century->first * 100;
        }
        // Covers years whose second part is said with "oh": "twenty oh five" gives 20 * 100 + 5 =
        // 2005. The unit must be above zero, so "twenty oh zero" is no year.
        if (i + 2 == w.size() && w[i] == "oh" && units().count(w[i + 1]) > 0 &&
            units().at(w[i + 1]) > 0) {
            return century->first * 100 + units().at(w[i + 1]);
        }
        const auto rest = belowHundred(w, i);
        // The second part must be at least 10 and use up the words. "nineteen five" is therefore
        // no year, and neither is "nineteen ninety nine" with another word behind it.
        if (!rest || rest->first < 10 || rest->second != w.size()) {
            return std::nullopt;
        }
        return century->first * 100 + rest->first;
    }

    // Digits said one by one ("five five five oh one").
    static std::optional<std::string> digits(const Words& tokens) {
        std::string out;
        for (const auto& word : split(tokens)) {
            if (word == "oh") {
                out.push_back('0');
            } else if (const auto it = units().find(word); it != units().end()) {
                out.push_back(static_cast<char>('0' + it->second));
            } else {
                return std::nullopt;
            }
        }
        // No words give nullopt rather than an empty string, so an empty span cannot pass as a run
        // of digits.
        return out.empty() ? std::nullopt : std::optional<std::string>(out);
    }

    // Looks at one token as it stands, without splitting hyphens, so "twenty-five" is not a number
    // word here. Check::goesOn uses it to tell a decimal "point" from the ordinary word.
    static bool isNumberWord(const std::string& word) {
        return units().count(word) > 0 || tens().count(word) > 0 || word == "hundred" ||
               word == "oh" || magnitudes().count(word) > 0;
    }

    // A decade word after a number changes what that number means: in "nineteen eighties" the
    // "nineteen" is not a count of 19, so Check::goesOn treats the decade as its continuation.
    static bool isDecade(const std::string& word) {
        static const std::set<std::string> decades{"twenties", "thirties",  "forties",  "fifties",
                                                   "sixties",  "seventies", "eighties", "nineties"};
        return decades.count(word) > 0;
    }

private:
    using Table = std::map<std::string, std::int64_t>;

    // Zero is kept in this table because digits needs it; the readers of whole numbers filter it
    // out themselves by asking for a value above 0.
    static const Table& units() {
        static const Table table{
            {"zero", 0},     {"one", 1},        {"two", 2},       {"three", 3},
            {"four", 4},     {"five", 5},       {"six", 6},       {"seven", 7},
            {"eight", 8},    {"nine", 9},       {"ten", 10},      {"eleven", 11},
            {"twelve", 12},  {"thirteen", 13},  {"fourteen", 14}, {"fifteen", 15},
            {"sixteen", 16}, {"seventeen", 17}, {"eighteen", 18}, {"nineteen", 19}};
        return table;
    }
    static const Table& tens() {
        static const Table table{{"twenty", 20}, {"thirty", 30},  {"forty", 40},  {"fifty", 50},
                                 {"sixty", 60},  {"seventy", 70}, {"eighty", 80}, {"ninety", 90}};
        return table;
    }
    // Reaches one step above the largest magnitude the Speaker says, so the generated numbers all
    // lie within what the listener can read.
    static const Table& magnitudes() {
        static const Table table{{"thousand", 1'000},
                                 {"million", 1'000'000},
                                 {"billion", 1'000'000'000},
                                 {"trillion", 1'000'000'000'000},
                                 {"quadrillion", 1'000'000'000'000'000}};
        return table;
    }
    // Maps to the plain word, not to a value, so that ordinal can hand the whole phrase to
    // cardinal and the rules for groups and "and" exist once.
    static const std::map<std::string, std::string>& ordinals() {
        static const std::map<std::string, std::string> table{{"first", "one"},
                                                              {"second", "two"},
                                                              {"third", "three"},
                                                              {"fourth", "four"},
                                                              {"fifth", "five"},
                                                              {"sixth", "six"},
                                                              {"seventh", "seven"},
                                                              {"eighth", "eight"},
                                                              {"ninth", "nine"},
                                                              {"tenth", "ten"},
                                                              {"eleventh", "eleven"},
                                                              {"twelfth", "twelve"},
                                                              {"thirteenth", "thirteen"},
                                                              {"fourteenth", "fourteen"},
                                                              {"fifteenth", "fifteen"},
                                                              {"sixteenth", "sixteen"},
                                                              {"seventeenth", "seventeen"},
                                                              {"eighteenth", "eighteen"},
                                                              {"nineteenth", "nineteen"},
                                                              {"twentieth", "twenty"},
                                                              {"thirtieth", "thirty"},
                                                              {"fortieth", "forty"},
                                                              {"fiftieth", "fifty"},
                                                              {"sixtieth", "sixty"},
                                                              {"seventieth", "seventy"},
                                                              {"eightieth", "eighty"},
                                                              {"ninetieth", "ninety"},
                                                              {"hundredth", "hundred"},
                                                              {"thousandth", "thousand"},
                                                              {"millionth", "million"},
                                                              {"billionth", "billion"},
                                                              {"trillionth", "trillion"}};
        return table;
    }

    // The tokens split at hyphens ("twenty-five" is two words).
    static Words split(const Words& tokens) {
        Words out;
        for (const auto& token : tokens) {
            std::size_t start = 0;
            // The bound includes token.size(), so a trailing hyphen leads to one more pass with an
            // empty piece, which is dropped. An empty token ends the same way and adds nothing.
            while (start <= token.size()) {
                const auto end = token.find('-', start);
                const auto piece = token.substr(start, end - start);
                if (!piece.empty()) {
                    out.push_back(piece);
                }
                if (end == std::string::npos) {
                    break;
                }
                start = end + 1;
            }
        }
        return out;
    }

    using Read = std::optional<std::pair<std::int64_t, std::size_t>>;

    // 1 to 99 from position i: a unit or teen, or a tens word with an optional unit.
    static Read belowHundred(const Words& w, std::size_t i) {
        // Being asked to read past the end is normal here, for example after a final "hundred",
        // and simply means that no number follows.
        if (i >= w.size()) {
            return std::nullopt;
        }
        if (const auto t = tens().find(w[i]); t != tens().end()) {
            if (i + 1 < w.size()) {
                // The unit joins only when it is 1 to 9. "twenty ten" therefore reads as 20 with
                // "ten" left over, and the caller decides whether leftover words are allowed.
                if (const auto u = units().find(w[i + 1]);
                    u != units().end() && u->second > 0 && u->second < 10) {
                    return std::make_pair(t->second + u->second, i + 2);
                }
            }
            return std::make_pair(t->second, i + 1);
        }
        if (const auto u = units().find(w[i]); u != units().end() && u->second > 0) {
            return std::make_pair(u->second, i + 1);
        }
        return std::nullopt;
    }

    // 1 to 9,999 from position i: "five", "one hundred and five", "twelve hundred thirty".
    static Read belowThousand(const Words& w, std::size_t i) {
        // The part before "hundred" may be up to 99, which is how "twelve hundred thirty" becomes
        // 12 * 100 + 30 = 1,230.
        const auto head = belowHundred(w, i);
        if (!head) {
            return std::nullopt;
        }
        if (head->second < w.size() && w[head->second] == "hundred") {
            std::size_t next = head->second + 1;
            std::int64_t value = head->first * 100;
            std::size_t afterAnd = next;
            if (next < w.size() && w[next] == "and") {
                afterAnd = next + 1;
            }
            // The "and" is consumed only if a number follows it. Otherwise the position returned
            // is still before the "and", so "one hundred and boxes" reads as 100 and leaves the
            // "and" to the caller.
            if (const auto tail = belowHundred(w, afterAnd); tail) {
                return std::make_pair(value + tail->first, tail->second);
            }
            return std::make_pair(value, next);
        }
        return head;
    }
};

// The sayings of the generator (value to words, in the everyday forms).
class Speaker {
public:
    // The seed fixes the whole sequence of draws, so a failing dictation comes back on the next
    // run. Adding or removing one draw anywhere changes everything generated after it.
    explicit Speaker(std::uint32_t seed)
        : seed_(seed) {}

    // A linear congruential step that relies on unsigned wraparound at 32 bits. The low 8 bits are
    // dropped because they repeat with short periods in such a generator; the remaining 24 bits
    // still exceed the largest bound used here, 1,000,000. The bound must not be zero.
    std::uint32_t next(std::uint32_t bound) {
        seed_ = seed_ * 1664525u + 1013904223u;
        return (seed_ >> 8) % bound;
    }
    bool chance(std::uint32_t percent) { return next(100) < percent; }

    Words cardinal(std::int64_t v) {
        if (v == 0) {
            return {"zero"};
        }
        Words out;
        // Says some four-digit values in hundreds: 1,230 becomes "twelve hundred thirty". Values
        // without a hundreds digit, such as 2,012, are kept out because nobody says "twenty
        // hundred twelve". The draw comes last, so it is made only for values that qualify.
        if (v >= 1100 && v <= 9999 && v % 1000 >= 100 && (v / 100) % 10 != 0 && chance(20)) {
            append(out, belowHundred(v / 100));
            out.push_back("hundred");
            if (v % 100 > 0) {
                append(out, belowHundred(v % 100));
            }
            return out;
        }
        // The order from largest to smallest matters, since each step keeps only the remainder for
        // the next. The count before a magnitude has to stay below 1,000, which holds for values
        // under a thousand trillion.
        static const std::array<std::pair<std::int64_t, const char*>, 4> magnitudes{
            {{1'000'000'000'000, "trillion"},
             {1'000'000'000, "billion"},
             {1'000'000, "million"},
             {1'000, "thousand"}}};
        bool higher = false;
        for (const auto& [size, name] : magnitudes) {
            if (v >= size) {
                append(out, belowThousand(v / size));
                out.push_back(name);
                v %= size;
                higher = true;
            }
        }
        if (v > 0) {
            // An "and" before the last group is added only when that group is below 100, as in
            // "two thousand and twelve". A larger group may get its own "and" from belowThousand
            // after "hundred".
            if (higher && v < 100 && chance(40)) {
                out.push_back("and");
            }
            append(out, belowThousand(v));
        }
        return out;
    }

    Words ordinal(std::int64_t v) {
        static const std::map<std::string, std::string> forms{{"one", "first"},
                                                              {"two", "second"},
                                                              {"three", "third"},
                                                              {"four", "fourth"},
                                                              {"five", "fifth"},
                                                              {"six", "sixth"},
                                                              {"seven", "seventh"},
                                                              {"eight", "eighth"},
                                                              {"nine", "ninth"},
                                                              {"ten", "tenth"},
                                                              {"eleven", "eleventh"},
                                                              {"twelve", "twelfth"},
                                                              {"thirteen", "thirteenth"},
                                                              {"fourteen", "fourteenth"},
                                                              {"fifteen", "fifteenth"},
                                                              {"sixteen", "sixteenth"},
                                                              {"seventeen", "seventeenth"},
                                                              {"eighteen", "eighteenth"},
                                                              {"nineteen", "nineteenth"},
                                                              {"twenty", "twentieth"},
                                                              {"thirty", "thirtieth"},
                                                              {"forty", "fortieth"},
                                                              {"fifty", "fiftieth"},
                                                              {"sixty", "sixtieth"},
                                                              {"seventy", "seventieth"},
                                                              {"eighty", "eightieth"},
                                                              {"ninety", "ninetieth"},
                                                              {"hundred", "hundredth"},
                                                              {"thousand", "thousandth"},
                                                              {"million", "millionth"}};
        // Says the cardinal and then changes only its last word, after the hyphen if there is one:
        // "twenty-one" becomes "twenty-first". The value must end in a word of the table, or at()
        // throws; zero does not, and the callers pass 1 to 2,000.
        Words out = cardinal(v);
        std::string& last = out.back();
        const auto hyphen = last.rfind('-');
        const std::string word = hyphen == std::string::npos ? last : last.substr(hyphen + 1);
        last = (hyphen == std::string::npos ? "" : last.substr(0, hyphen + 1)) + forms.at(word);
        return out;
    }

    Words digits(int count, bool leadingOne) {
        static const std::array<const char*, 10> names{"zero", "one", "two",   "three", "four",
                                                       "five", "six", "seven", "eight", "nine"};
        Words out;
        // Drawn once for the whole run. A hyphenated run becomes a single token such as
        // "five-oh-one", which checks that neither the cleanup nor the listener depends on digits
        // being separate tokens.
        const bool hyphens = chance(15);
        for (int i = 0; i < count; ++i) {
            // A leading one is set without a draw; every other digit costs one, and a zero costs a
            // second draw to choose between "oh" and "zero".
            const auto d = (i == 0 && leadingOne) ? 1u : next(10);
            const std::string name = d == 0 && chance(40) ? "oh" : names[d];
            if (hyphens && !out.empty()) {
                out.back() += "-" + name;
            } else {
                out.push_back(name);
            }
        }
        return out;
    }

    // Small values are favoured: two of the six cases give 20 to 99, one gives 0 to 19, and the
    // others reach 999, 999,999 and 999,999,999,999. Zero is possible, so callers must cope with
    // it.
    std::int64_t anyValue() {
        switch (next(6)) {
        case 0:
            return next(20);
        case 1:
        case 2:
            return 20 + next(80);
        case 3:
            return 100 + next(900);
        case 4:
            return 1000 + next(999'000);
        default:
            return static_cast<std::int64_t>(next(1'000'000)) * 1'000'000 + next(1'000'000);
        }
    }

private:
    static void append(Words& out, const Words& more) {
        out.insert(out.end(), more.begin(), more.end());
    }

    // Takes 0 to 99. The first two entries of the tens table are never read, because values below
    // 20 return before it is used.
    Words belowHundred(std::int64_t v) {
        static const std::array<const char*, 20> small{
            "zero",     "one",     "two",     "three",     "four",     "five",    "six",
            "seven",    "eight",   "nine",    "ten",       "eleven",   "twelve",  "thirteen",
            "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
        static const std::array<const char*, 10> tens{
            "", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
        if (v < 20) {
            return {small[static_cast<std::size_t>(v)]};
        }
        const std::string ten = tens[static_cast<std::size_t>(v / 10)];
        if (v % 10 == 0) {
            return {ten};
        }
        const std::string unit = small[static_cast<std::size_t>(v % 10)];
        if (chance(25)) {
            return {ten + "-" + unit};
        }
        return {ten, unit};
    }

    // Takes 1 to 999. Zero would give no words at all, so cardinal calls this only for a part that
    // is above zero.
    Words belowThousand(std::int64_t v) {
        Words out;
        if (v >= 100) {
            append(out, belowHundred(v / 100));
            out.push_back("hundred");
            v %= 100;
            if (v > 0 && chance(40)) {
                out.push_back("and");
            }
        }
        if (v > 0) {
            append(out, belowHundred(v));
        }
        return out;
    }

    std::uint32_t seed_;
};

// One generated dictation: number phrases of every kind between ordinary words.
Words dictation(Speaker& s) {
    // None of these words can be part of a number, so a filler closes the number before it and
    // opens none. A word such as "and" or "point" must not be added here, as it could tie two
    // phrases together.
    static const std::array<const char*, 14> ordinary{"we",    "saw",  "items", "people", "then",
                                                      "about", "for",  "there", "were",   "roughly",
                                                      "by",    "noon", "maybe", "boxes"};
    // These are the same eleven names as in isMonth. A month added only here would have its day
    // and year judged as plain counts by Check.
    static const std::array<const char*, 11> months{"january", "february", "march",   "april",
                                                    "june",    "july",     "august",  "september",
                                                    "october", "november", "december"};
    Words out;
    const auto add = [&out](const Words& words) {
        out.insert(out.end(), words.begin(), words.end());
    };
    const int phrases = 2 + static_cast<int>(s.next(5));
    for (int p = 0; p < phrases; ++p) {
        // At least one filler comes before each phrase, so numbers of different phrases never
        // touch. Numbers that do stand side by side come from within one phrase.
        const int fillers = 1 + static_cast<int>(s.next(2));
        for (int f = 0; f < fillers; ++f) {
            std::string word = ordinary[s.next(ordinary.size())];
            // Keeps a filler from standing twice in a row. Check lets no word disappear, so a
            // stage that merged repeated words would fail this test for a reason that has nothing
            // to do with numbers.
            if (!out.empty() && out.back() == word) {
                word = "indeed";
            }
            out.push_back(word);
        }
        switch (s.next(10)) {
        case 0:
            add(s.cardinal(s.anyValue()));
            break;
        case 1:
            // Mostly 1 to 99, and otherwise up to 2,000, so that ordinals with "hundred" and
            // "thousand" occur as well.
            add(s.ordinal(1 + s.next(s.chance(80) ? 99 : 2000)));
            break;
        case 2: {
            out.push_back(months[s.next(months.size())]);
            const auto day = 1 + static_cast<std::int64_t>(s.next(31));
            // The day may be a cardinal, which runs straight into a year. In "june twenty twenty
            // twenty four" the words "twenty twenty" also read as 2020, so goesOn refuses a 20
            // written for the first word.
            add(s.chance(75) ? s.ordinal(day) : s.cardinal(day));
            if (s.chance(60)) {
                switch (s.next(3)) {
                case 0:
                    add(s.cardinal(1000 + s.next(1100)));
                    break;
                case 1:
                    add({"nineteen", "ninety", "nine"});
                    break;
                default:
                    add({"twenty", "twenty", "four"});
                    break;
                }
            }
            break;
        }
        case 3: {
            const auto dollars = s.anyValue();
            const auto cents = static_cast<std::int64_t>(s.next(100));
            // The forms differ in whether the unit of the cents is said. The last two leave it out
            // ("seventy five dollars sixty three"), and there the cents may not be written as a
            // count of their own.
            switch (s.next(6)) {
            case 0:
                add(s.cardinal(dollars));
                out.push_back(dollars == 1 ? "dollar" : "dollars");
                break;
            case 1:
                add(s.cardinal(dollars));
                add({"dollars", "and"});
                add(s.cardinal(cents));
                out.push_back("cents");
                break;
            case 2:
                add(s.cardinal(dollars));
                out.push_back("dollars");
                add(s.cardinal(cents));
                out.push_back("cents");
                break;
            case 3:
                add(s.cardinal(cents));
                out.push_back("cents");
                break;
            case 4:
                add(s.cardinal(dollars));
                out.push_back("dollars");
                add(s.cardinal(cents));
                break;
            default:
                add(s.cardinal(dollars));
                add({"dollars", "and"});
                add(s.cardinal(cents));
                break;
            }
            break;
        }
        case 4: {
            // Puts a two-digit number directly before the digits, with no filler between. The
            // cleanup has to find where "forty four" ends and the digits begin.
            if (s.chance(30)) {
                out.push_back("plus");
                add(s.cardinal(std::array<int, 4>{44, 33, 49, 61}[s.next(4)]));
            }
            // The lengths include 8 and 9, which Check accepts only as a plain run of digits,
            // besides the 7, 10 and 11 that can take a phone number's punctuation.
            const int count = std::array<int, 5>{7, 10, 11, 8, 9}[s.next(5)];
            add(s.digits(count, count == 11 && s.chance(70)));
            break;
        }
        case 5:
            // A decimal, in a quarter of the cases followed by "million" and in another quarter by
            // "percent". Neither the part before "point" nor the part after it may become a figure
            // alone.
            add(s.cardinal(s.anyValue()));
            out.push_back("point");
            add(s.digits(1 + static_cast<int>(s.next(3)), false));
            if (s.chance(50)) {
                out.push_back(s.chance(50) ? "million" : "percent");
            }
            break;
        case 6:
            add({std::array<const char*, 3>{"nineteen", "eighteen", "twenty"}[s.next(3)],
                 std::array<const char*, 3>{"eighties", "twenties", "nineties"}[s.next(3)]});
            break;
        case 7:
            // Gives 1 to 999 trillion plus less than one trillion, so the parts do not overlap and
            // the sum has at most 15 digits, well within 64 bits.
            add(s.cardinal(static_cast<std::int64_t>(1 + s.next(999)) * 1'000'000'000'000 +
                           s.anyValue()));
            break;
        case 8:
            // No reader in Listener accepts "minus" or "negative", so Check demands that the word
            // is kept and that the figure starts after it.
            out.push_back(s.chance(50) ? "minus" : "negative");
            add(s.cardinal(s.anyValue()));
            if (s.chance(50)) {
                out.push_back("dollars");
            }
            break;
        default:
            // An ordinal directly followed by a cardinal, as in "twenty first five hundred", tries
            // whether two neighbouring numbers are kept apart.
            add(s.ordinal(1 + s.next(99)));
            add(s.cardinal(s.anyValue()));
            break;
        }
    }
    // The last phrase is followed by a word too, so no number ends at the end of the text.
    out.push_back("done");
    return out;
}

// Lowers ASCII capitals so that a capitalised word still equals the spoken one. Punctuation stays
// in its token: "2,012" keeps its comma, and a word with a full stop added no longer matches.
Words tokens(const std::string& text) {
    Words out;
    std::string current;
    for (const char c : text) {
        if (c == ' ' || c == '\n') {
            if (!current.empty()) {
                out.push_back(current);
            }
            current.clear();
        } else {
            current.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        }
    }
    if (!current.empty()) {
        out.push_back(current);
    }
    return out;
}

// Divides the written tokens for Check::align: one with a digit must be explained as a figure, and
// one without must be a spoken word left as it was.
bool hasDigit(const std::string& token) {
    return token.find_first_of("0123456789") != std::string::npos;
}

bool allDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// The value of a figure with thousands separators, when they sit where they belong.
std::optional<std::int64_t> groupedValue(const std::string& figure, bool& separated) {
    separated = figure.find(',') != std::string::npos;
    std::string digits;
    for (std::size_t i = 0; i < figure.size(); ++i) {
        if (figure[i] == ',') {
            // The characters after a comma must number 3, 7, 11 and so on. In "1,234,567" the
            // commas have 7 and 3 behind them, while in "12,34" only 2 follow and the figure is
            // refused.
            if ((figure.size() - i - 1) % 4 != 3 || i == 0) {
                return std::nullopt;
            }
        } else if (figure[i] < '0' || figure[i] > '9') {
            return std::nullopt;
        } else {
            digits.push_back(figure[i]);
        }
    }
    // At most 18 digits keeps stoll within 64 bits. A leading zero is refused unless the figure is
    // just "0".
    if (digits.empty() || digits.size() > 18 || (separated && digits.size() < 4) ||
        (digits.size() > 1 && digits[0] == '0')) {
        return std::nullopt;
    }
    // Catches a figure with some of its commas missing. "1234,567" passes the position test, but 7
    // digits need 7 + 2 = 9 characters and it has 8.
    if (separated && figure.size() != digits.size() + (digits.size() - 1) / 3) {
        return std::nullopt;
    }
    return std::stoll(digits);
}

bool isMonth(const std::string& word) {
    static const std::set<std::string> months{"january", "february", "march",   "april",
                                              "june",    "july",     "august",  "september",
                                              "october", "november", "december"};
    return months.count(word) > 0;
}

class Check {
public:
    Check(Words spoken, Words written)
        : in_(std::move(spoken))
        , out_(mergedFigures(std::move(written))) {}

    // Whether the written tokens are the spoken words with some whole numbers written as the
    // figures they say.
    bool holds() {
        // Has one row per written token and one column per spoken token, plus one each because
        // align is also asked about the positions past both ends.
        memo_.assign((out_.size() + 1) * (in_.size() + 1), -1);
        return align(0, 0);
    }

private:
    // Phone numbers are written over two or three tokens: "(415) 555-1212", "1 (415) …".
    static Words mergedFigures(Words written) {
        Words out;
        for (std::size_t i = 0; i < written.size(); ++i) {
            // Recognises "(415)" followed by a token shaped like "555-1212". The test of k + 1
            // comes first, so neither index can run past the end.
            const auto isArea = [&written](std::size_t k) {
                return k + 1 < written.size() && written[k].size() == 5 &&
                       written[k].front() == '(' && written[k].back() == ')' &&
                       allDigits(written[k].substr(1, 3)) && written[k + 1].size() == 8 &&
                       written[k + 1][3] == '-';
            };
            // The leading "1" has to be tried first, or it would remain as a figure of its own.
            // Any other prefix, such as the 44 in "44 (123) 123-5678", stays separate and is
            // judged as a count.
            if (written[i] == "1" && isArea(i + 1)) {
                out.push_back(written[i] + " " + written[i + 1] + " " + written[i + 2]);
                i += 2;
            } else if (isArea(i)) {
                out.push_back(written[i] + " " + written[i + 1]);
                i += 1;
            } else {
                out.push_back(written[i]);
            }
        }
        return out;
    }

    bool align(std::size_t o, std::size_t i) {
        // The result for a pair of positions depends on nothing else, so it is computed once. The
        // reference stays valid through the recursion because memo_ is not resized after holds.
        int& known = memo_[o * (in_.size() + 1) + i];
        if (known >= 0) {
            return known == 1;
        }
        bool ok = false;
        if (o == out_.size()) {
            // Both sides must end together; a spoken word left over or a written token too many
            // fails the whole alignment.
            ok = i == in_.size();
        } else if (!hasDigit(out_[o])) {
            ok = i < in_.size() && in_[i] == out_[o] && align(o + 1, i + 1);
        } else {
            // Tries longer and longer spans until one is said by the figure and the rest aligns
            // too. The longest number the Speaker makes has 29 words (four groups of five words
            // plus a magnitude, then five more), so 40 leaves room.
            for (std::size_t end = i + 1; end <= in_.size() && end <= i + 40 && !ok; ++end) {
                ok = says(o, i, end) && align(o + 1, end);
            }
        }
        known = ok ? 1 : 0;
        return ok;
    }

    Words span(std::size_t from, std::size_t to) const {
        return Words(in_.begin() + static_cast<std::ptrdiff_t>(from),
                     in_.begin() + static_cast<std::ptrdiff_t>(to));
    }

    // The spoken number in [from, to) goes on beyond it: a decimal, a decade, or longer words
    // that still read as one number.
    bool goesOn(std::size_t from, std::size_t to) const {
        // What follows "point" is a fraction, never a number of its own. This refuses "$5,000,000"
        // for the end of "two point five million dollars".
        if (from > 0 && in_[from - 1] == "point") {
            return true;
        }
        if (to < in_.size() &&
            ((in_[to] == "point" && to + 1 < in_.size() && Listener::isNumberWord(in_[to + 1])) ||
             Listener::isDecade(in_[to]))) {
            return true;
        }
        // Looks up to 11 tokens back for a longer number ending at the same place. For a 705 taken
        // from "nine trillion seven hundred five" it finds the full phrase and refuses the figure.
        for (std::size_t k = from; k-- > 0 && k + 12 > from;) {
            if (Listener::cardinal(span(k, to)) || Listener::year(span(k, to))) {
                return true;
            }
        }
        // Looks up to 12 tokens ahead and does not stop at the first span that fails: "one hundred
        // and" is no number, but "one hundred and five" is. Ordinals count here, so the "twenty"
        // of "twenty first" cannot become 20.
        for (std::size_t k = to + 1; k <= in_.size() && k <= to + 12; ++k) {
            const Words longer = span(from, k);
            if (Listener::cardinal(longer) || Listener::ordinal(longer) || Listener::year(longer)) {
                return true;
            }
        }
        return false;
    }

    // The digit run [from, to) starts or ends inside another number ("forty four" before its
    // first digit, "hundred" after its last), or touches a decimal point.
    bool digitsGoOn(std::size_t from, std::size_t to) const {
        if ((from > 0 && in_[from - 1] == "point") || (to < in_.size() && in_[to] == "point")) {
            return true;
        }
        // Tests whether the first digit word closes another number. In "forty four one two" a run
        // starting at "four" is refused, because "forty four" reads as 44; one starting at "one"
        // is fine.
        for (std::size_t k = from; k-- > 0 && k + 12 > from;) {
            if (Listener::cardinal(span(k, from + 1))) {
                return true;
            }
        }
        // The same test at the other end: a run ending in "five" before "hundred" would cut
        // through 500. The last token is to - 1, so the range must not be empty, which align sees
        // to.
        for (std::size_t k = to + 1; k <= in_.size() && k <= to + 12; ++k) {
            if (Listener::cardinal(span(to - 1, k))) {
                return true;
            }
        }
        return false;
    }

    // Whether figure o says exactly what the words [from, to) say, as a whole number.
    bool says(std::size_t o, std::size_t from, std::size_t to) const {
        const std::string& figure = out_[o];
        const Words words = span(from, to);
        if (figure.front() == '$') {
            return saysAmount(figure.substr(1), from, to);
        }
        // These figures are compared digit by digit, not by value. A bare number of 8 or more
        // digits belongs here as well, so a large count written without separators fails, its
        // words not being single digits.
        if (figure.find('(') != std::string::npos || figure.find('-') != std::string::npos ||
            (allDigits(figure) && figure.size() >= 8)) {
            std::string expected;
            for (const char c : figure) {
                if (c >= '0' && c <= '9') {
                    expected.push_back(c);
                }
            }
            const std::size_t n = expected.size();
            // The total length proves the layout: 8 characters for "555-1212", 14 for "(415)
            // 555-1212", 16 for "1 (415) 555-1212". Ten digits, or eleven starting with 1, are
            // refused as a bare run; other lengths from 8 on must be bare.
            const bool shaped =
                (n == 7 && figure.size() == 8) || (n == 10 && figure.size() == 14) ||
                (n == 11 && expected[0] == '1' && figure.size() == 16) ||
                (allDigits(figure) && n >= 8 && !(n == 10) && !(n == 11 && expected[0] == '1'));
            return shaped && Listener::digits(words) == expected && !digitsGoOn(from, to);
        }
        bool separated = false;
        const auto value = groupedValue(figure, separated);
        if (!value) {
            return false;
        }
        // The context is taken from the written tokens, so a year counts as following a date only
        // if the day was written as a figure too. After "july twenty fifth" left in words, 2012
        // without a separator is refused.
        const bool afterMonth = o >= 1 && isMonth(out_[o - 1]);
        const bool afterDate =
            o >= 2 && isMonth(out_[o - 2]) && allDigits(out_[o - 1]) && out_[o - 1].size() <= 2;
        // The only place where an ordinal may become a figure and where values below 10 are
        // accepted. Elsewhere an ordinal has to stay in words.
        if (afterMonth && *value >= 1 && *value <= 31 &&
            (Listener::ordinal(words) == value || Listener::cardinal(words) == value)) {
            return !goesOn(from, to);
        }
        // Counts of 10 or more; a year right after a month and day without separators, every
        // other count of four digits or more with them.
        if (*value < 10 || Listener::cardinal(words) != value || goesOn(from, to)) {
            return false;
        }
        // The two sides must differ. For 2012 after "july 25" the right side is true, so a
        // separator is wrong; for "two thousand twelve copies" it is false, so a missing separator
        // is wrong.
        if (*value >= 1000 && separated == (afterDate && *value <= 9999)) {
            return false;
        }
        // The cents of an amount said without "cents" are not a count.
        const bool afterDollars =
            from > 0 && (in_[from - 1] == "dollars" || in_[from - 1] == "dollar" ||
                         (in_[from - 1] == "and" && from > 1 &&
                          (in_[from - 2] == "dollars" || in_[from - 2] == "dollar")));
        // In "seventy five dollars sixty three" the word before "sixty" is "dollars", so "$75 63"
        // is refused, while "$75 sixty three" passes.
        return !afterDollars;
    }

    bool saysAmount(const std::string& figure, std::size_t from, std::size_t to) const {
        const auto point = figure.find('.');
        bool separated = false;
        const auto dollars = groupedValue(figure.substr(0, point), separated);
        std::optional<std::int64_t> cents;
        if (point != std::string::npos) {
            const std::string c = figure.substr(point + 1);
            // Cents are written with exactly two digits, so "$5.5" and "$5.500" both fail.
            if (c.size() != 2 || !allDigits(c)) {
                return false;
            }
            cents = std::stoll(c);
        }
        // Separators are required from 1,000 on and cannot occur below, the same rule as for
        // counts but without the exception for years.
        if (!dollars || (*dollars >= 1000) != separated) {
            return false;
        }
        // Where the words name the unit.
        std::optional<std::size_t> dollarAt;
        std::optional<std::size_t> centAt;
        for (std::size_t k = from; k < to; ++k) {
            if (in_[k] == "dollar" || in_[k] == "dollars") {
                dollarAt = k;
            }
            if (in_[k] == "cent" || in_[k] == "cents") {
                centAt = k;
            }
        }
        if (dollarAt) {
            // Everything before the dollar word must be the number. This also refuses a cent word
            // standing earlier in the span, so the span of the cents further down never runs
            // backwards.
            if (Listener::cardinal(span(from, *dollarAt)) != dollars || goesOn(from, *dollarAt)) {
                return false;
            }
            if (!centAt) {
                // Whole dollars: the figure has no decimals and the span ends at the dollar word.
                // Without this, "$75" could swallow words that follow.
                return !cents && *dollarAt + 1 == to;
            }
            std::size_t centsFrom = *dollarAt + 1;
            if (centsFrom < *centAt && in_[centsFrom] == "and") {
                ++centsFrom;
            }
            // For "$75.63" and "seventy five dollars and sixty three cents", the dollar word is at
            // 2, the "and" at 3 is skipped, and words 4 and 5 give 63 before "cents" at 6. Spoken
            // "zero cents" must be written as ".00".
            return cents && *centAt + 1 == to &&
                   Listener::cardinal(span(centsFrom, *centAt)) == cents;
        }
        // Cents alone are written with zero dollars, "$0.63". A span that names neither unit ends
        // here as false, so a dollar sign is never accepted without its word.
        return centAt && *dollars == 0 && cents && *centAt + 1 == to &&
               Listener::cardinal(span(from, *centAt)) == cents && !goesOn(from, *centAt);
    }

    // The spoken tokens keep their hyphens, and the spans count tokens; Listener does the
    // splitting when it reads them.
    Words in_;
    Words out_;
    // Holds -1 for not yet tried, 0 for no alignment and 1 for one found, at o * (in_.size() + 1)
    // + i.
    std::vector<int> memo_;
};

// The listener is the judge in the tests below, so its own reading is pinned first, including
// phrases it must refuse: rising magnitudes, "and" after a tens word, and two tens words in a row.
TEST(SpokenNumberValues, ListenerReadsNumbers) {
    EXPECT_EQ(Listener::cardinal({"one", "hundred", "and", "twenty-five"}), 125);
    EXPECT_EQ(Listener::cardinal({"two", "thousand", "and", "twelve"}), 2012);
    EXPECT_EQ(Listener::cardinal({"twelve", "hundred", "thirty"}), 1230);
    EXPECT_EQ(Listener::cardinal({"nine", "trillion", "five"}), 9'000'000'000'005);
    EXPECT_EQ(Listener::cardinal({"one", "thousand", "two", "million"}), std::nullopt);
    EXPECT_EQ(Listener::cardinal({"twenty", "and", "five"}), std::nullopt);
    EXPECT_EQ(Listener::cardinal({"twenty", "twenty"}), std::nullopt);
    EXPECT_EQ(Listener::ordinal({"twenty", "first"}), 21);
    EXPECT_EQ(Listener::ordinal({"one", "hundred", "and", "first"}), 101);
    EXPECT_EQ(Listener::ordinal({"two", "hundredth"}), 200);
    EXPECT_EQ(Listener::year({"nineteen", "ninety", "nine"}), 1999);
    EXPECT_EQ(Listener::year({"twenty", "oh", "five"}), 2005);
    EXPECT_EQ(Listener::year({"twenty", "twenty"}), 2020);
    EXPECT_EQ(Listener::digits({"five-five", "oh", "one"}), "5501");
}

// The check itself catches the kinds of wrong figures it is there for.
TEST(SpokenNumberValues, CheckRejectsSplitAndChangedNumbers) {
    const std::vector<std::pair<std::string, std::string>> wrong{
        {"the twenty first century", "the 20 first century"},
        {"july twenty fifth two thousand twelve", "july 20 fifth 2,012"},
        {"july twenty fifth two thousand twelve", "july 25 2,012"},
        {"the nineteen eighties", "the 19 eighties"},
        {"seventy five dollars sixty three", "$75 63"},
        {"plus forty four one two three one two three five six seven eight", "plus 40 41231235678"},
        {"nine trillion seven hundred five", "nine trillion 705"},
        {"two point five million dollars", "two point $5,000,000"},
        {"twelve point five percent", "12 point five percent"},
        {"twenty five nodes", "26 nodes"},
        {"two thousand twelve copies", "2012 copies"},
    };
    // One wrong figure is enough to make holds false, even when the rest of the text is kept
    // correctly.
    for (const auto& [spoken, written] : wrong) {
        EXPECT_FALSE(Check(tokens(spoken), tokens(written)).holds()) << spoken << " -> " << written;
    }
    // Correct counterparts of two of the refused cases show that the check does not simply refuse
    // everything.
    EXPECT_TRUE(
        Check(tokens("july twenty fifth two thousand twelve"), tokens("july 25 2012")).holds());
    EXPECT_TRUE(Check(tokens("plus forty four one two three one two three five six seven eight"),
                      tokens("plus 44 (123) 123-5678"))
                    .holds());
}

TEST(SpokenNumberValues, EveryFigureSaysItsWordsWhole) {
    const LogCapture quiet;
    auto refiner = StandardCleanup::makeRefiner({}, {});
    // One speaker serves all the rounds, so the dictation of a given round depends on the draws of
    // the rounds before it.
    Speaker speaker(20240531);
    int figures = 0;
    for (int round = 0; round < 1500; ++round) {
        const Words spoken = dictation(speaker);
        std::string text;
        for (const auto& word : spoken) {
            text += (text.empty() ? "" : " ") + word;
        }
        const RefinedText result = runBlocking(refiner.refine(text, StylePreset::standard()));
        const Words written = tokens(result.text);
        for (const auto& token : written) {
            // Counts the tokens before phone numbers are merged, so "(415) 555-1212" counts twice.
            // The total matters because output left entirely in words would pass the check without
            // testing a single figure.
            figures += hasDigit(token) ? 1 : 0;
        }
        // Stops at the first failure and prints both texts, since the dictation is generated and
        // cannot be looked up in the source.
        ASSERT_TRUE(Check(spoken, written).holds()) << text << "\n -> " << result.text;
    }
    // The dictations are full of numbers the cleanup does write.
    EXPECT_GT(figures, 1500);
}

} // namespace
} // namespace orlune
