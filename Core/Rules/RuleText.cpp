/*
 * Splits, trims, lower-cases and compares words for rules that work on UTF-8 text. The splitting
 * and trimming calls return views into the caller's text, which must outlive them, while keys,
 * lower-cased and joined texts are new strings. Decoding goes through ICU's U8_NEXT, which gives a
 * negative value for malformed bytes; the loops here treat that as a character that is neither
 * blank, strippable nor numeric. Wholly ASCII words take a shorter path without decoding when they
 * are keyed or lower-cased.
 */
#include "Core/Rules/RuleText.hpp"

#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/CharacterClass.hpp"

#include <unicode/utf8.h>

#include <array>

namespace orlune {

namespace {

bool isAscii(std::string_view s) {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Byte length of the code point that starts at `offset`.
std::size_t nextOffset(std::string_view s, std::size_t offset) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    auto i = static_cast<int32_t>(offset);
    UChar32 c = 0;
    // U8_NEXT moves i past at least one byte even when the bytes are malformed, so loops that step
    // with this function come to an end. The result is an offset from the start of s.
    U8_NEXT(bytes, i, static_cast<int32_t>(s.size()), c);
    (void)c;
    return static_cast<std::size_t>(i);
}

// Start of the code point that ends at `offset` (continuation bytes are 10xxxxxx).
std::size_t previousOffset(std::string_view s, std::size_t offset) {
    std::size_t i = offset;
    while (i > 0) {
        --i;
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            break;
        }
    }
    return i;
}

// Trims both ends for as long as `drop` accepts the character, stopping at malformed bytes. The
// second loop goes back no further than start, so a text made up of droppable characters gives an
// empty view.
template <typename Predicate>
std::string_view trimView(std::string_view s, Predicate drop) {
    std::size_t start = 0;
    while (start < s.size()) {
        const UChar32 c = RuleText::codePointAt(s, start);
        if (c < 0 || !drop(c)) {
            break;
        }
        start = nextOffset(s, start);
    }
    std::size_t end = s.size();
    while (end > start) {
        const UChar32 c = RuleText::codePointBefore(s, end);
        if (c < 0 || !drop(c)) {
            break;
        }
        end = previousOffset(s, end);
    }
    return s.substr(start, end - start);
}

} // namespace

std::vector<std::string_view> RuleText::splitAtSpaces(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') {
            ++i;
        }
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ') {
            ++i;
        }
        // Trailing spaces leave start at the end of the text, with no piece to add.
        if (i > start) {
            out.push_back(s.substr(start, i - start));
        }
    }
    return out;
}

std::vector<std::string_view> RuleText::splitAtWhitespace(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    std::size_t start = 0;
    bool inPiece = false;
    while (i < s.size()) {
        const UChar32 c = codePointAt(s, i);
        // A malformed sequence does not count as blank, so it stays inside its piece.
        const bool blank = c >= 0 && text::isWhitespaceOrNewline(c);
        if (blank && inPiece) {
            out.push_back(s.substr(start, i - start));
            inPiece = false;
        } else if (!blank && !inPiece) {
            start = i;
            inPiece = true;
        }
        i = nextOffset(s, i);
    }
    // The last piece has no blank after it to close it.
    if (inPiece) {
        out.push_back(s.substr(start));
    }
    return out;
}

std::string_view RuleText::trimSpacesAndTabs(std::string_view s) {
    return trimView(s, [](UChar32 c) { return text::isWhitespace(c); });
}

std::string RuleText::wordKey(std::string_view word) {
    // ASCII words (nearly all) without decoding: a table of which bytes strip.
    static const std::array<bool, 128> strips = [] {
        std::array<bool, 128> table{};
        for (int c = 0; c < 128; ++c) {
            // These are the same two tests as in the decoding path at the end, so that an ASCII
            // word gets the same key either way.
            table[static_cast<std::size_t>(c)] = text::isWhitespace(c) || text::isPunctuation(c);
        }
        return table;
    }();
    if (isAscii(word)) {
        std::size_t start = 0;
        std::size_t end = word.size();
        // Just the ends are stripped: "(It's," becomes "it's" and keeps its apostrophe. Each byte
        // is below 128 here, which keeps the table index in range.
        while (start < end && strips[static_cast<unsigned char>(word[start])]) {
            ++start;
        }
        while (end > start && strips[static_cast<unsigned char>(word[end - 1])]) {
            --end;
        }
        std::string out(word.substr(start, end - start));
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    return lowered(
        trimView(word, [](UChar32 c) { return text::isWhitespace(c) || text::isPunctuation(c); }));
}

std::string RuleText::lowered(std::string_view s) {
    if (isAscii(s)) {
        std::string out(s);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    return text::lowercased(s);
}

bool RuleText::isAllNumeric(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    // One character that is no number is enough to fail: "25" passes, "2.5" does not.
    for (std::size_t i = 0; i < s.size(); i = nextOffset(s, i)) {
        const UChar32 c = codePointAt(s, i);
        if (c < 0 || !text::isDigitOrNumber(c)) {
            return false;
        }
    }
    return true;
}

std::string RuleText::joined(const std::vector<std::string_view>& pieces,
                             std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            // Empty pieces still get their separators, so a caller that wants none must leave such
            // pieces out first.
            out.append(separator);
        }
        out.append(pieces[i]);
    }
    return out;
}

std::string RuleText::joined(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            out.append(separator);
        }
        out.append(pieces[i]);
    }
    return out;
}

int32_t RuleText::codePointAt(std::string_view s, std::size_t offset) {
    if (offset >= s.size()) {
        return -1;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    auto i = static_cast<int32_t>(offset);
    UChar32 c = 0;
    // The offset must be the start of a character; on a continuation byte the result is negative,
    // as for malformed text.
    U8_NEXT(bytes, i, static_cast<int32_t>(s.size()), c);
    return c;
}

int32_t RuleText::codePointBefore(std::string_view s, std::size_t offset) {
    if (offset == 0 || offset > s.size()) {
        return -1;
    }
    return codePointAt(s, previousOffset(s, offset));
}

bool RuleText::asciiEqualsIgnoringCase(std::string_view a, std::string_view b) {
    // A to Z are folded and other bytes must match exactly, so texts of different byte length
    // cannot be equal, and "É" and "é" differ.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

bool RuleText::isWhitespaceOrNewlineAt(const icu::UnicodeString& s, int32_t index) {
    // An index outside the text is answered with false, so callers can ask about the place before
    // the first character or after the last. An index on either half of a surrogate pair reads the
    // whole character.
    if (index < 0 || index >= s.length()) {
        return false;
    }
    return text::isWhitespaceOrNewline(s.char32At(index));
}

const std::set<std::string, std::less<>>& RuleText::protectedNumberWords() {
    // Entries are looked up by wordKey results, so a new one must be lower-case and free of
    // punctuation at its ends.
    static const std::set<std::string, std::less<>> words{
        "zero",     "one",      "two",     "three",     "four",     "five",     "six",
        "seven",    "eight",    "nine",    "ten",       "eleven",   "twelve",   "thirteen",
        "fourteen", "fifteen",  "sixteen", "seventeen", "eighteen", "nineteen", "twenty",
        "thirty",   "forty",    "fifty",   "sixty",     "seventy",  "eighty",   "ninety",
        "hundred",  "thousand", "million", "billion",   "trillion"};
    return words;
}

} // namespace orlune
