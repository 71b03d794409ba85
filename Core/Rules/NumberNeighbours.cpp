/*
 * Looks at the words on either side of a stretch in UTF-16 text and decides whether the spoken
 * number reaches past it. The two searches, before and after, each cross a gap and give back a
 * folded word with its code unit offsets, and those offsets are where the next search starts when
 * a check must look past "point" or "and". The checks then hold plain ASCII keys against the
 * SpokenNumbers sets and its canFollow rule.
 */
#include "Core/Rules/NumberNeighbours.hpp"

#include "Core/Rules/SpokenNumbers.hpp"
#include "Core/Rules/WordStretches.hpp"
#include "Core/Text/CharacterClass.hpp"

#include <unicode/uchar.h>

#include <vector>

namespace orlune {

namespace {

// A character of the expression engine's \w: the neighbour is the whole word, never its tail.
bool isWordCharacter(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
           (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0 || c == 0x200C ||
           c == 0x200D;
}

// Punctuation other than the hyphen is no gap, so a comma ends the search: in "five, six" neither
// word is a neighbour of the other.
bool isGap(UChar32 c) {
    return c == u'-' || text::isWhitespaceOrNewline(c);
}

NumberNeighbours::Word wordAt(const icu::UnicodeString& text, int32_t start, int32_t end) {
    icu::UnicodeString word(text, start, end - start);
    // Folding may change the length ("ß" becomes "ss"), so start and end keep the offsets in the
    // source text and must not be worked out from the key.
    word.foldCase();
    return {start, end, std::u16string(word.getBuffer(), static_cast<std::size_t>(word.length()))};
}

// The word's key when it is plain ASCII (every word the checks know is), else empty.
std::string ascii(const std::u16string& key) {
    std::string out;
    out.reserve(key.size());
    for (const char16_t c : key) {
        // One character outside ASCII empties the whole key; leaving out just that character could
        // turn an unknown word into a known one.
        if (c >= 0x80) {
            return {};
        }
        out.push_back(static_cast<char>(c));
    }
    return out;
}

std::string firstWordFrom(const icu::UnicodeString& text, int32_t start) {
    int32_t end = start;
    while (end < text.length() && isWordCharacter(text.char32At(end))) {
        end = text.moveIndex32(end, 1);
    }
    return ascii(wordAt(text, start, end).key);
}

std::string lastWordUpTo(const icu::UnicodeString& text, int32_t end) {
    int32_t start = end;
    while (start > 0 && isWordCharacter(text.char32At(start - 1))) {
        start = text.moveIndex32(start, -1);
    }
    return ascii(wordAt(text, start, end).key);
}

bool isNumberWord(const std::optional<NumberNeighbours::Word>& word) {
    return word && SpokenNumbers::numberWords().count(ascii(word->key)) > 0;
}

} // namespace

std::optional<NumberNeighbours::Word> NumberNeighbours::before(const icu::UnicodeString& text,
                                                               int32_t position) {
    int32_t end = position;
    while (end > 0 && isGap(text.char32At(end - 1))) {
        end = text.moveIndex32(end, -1);
    }
    // Without a gap, position touches a word or a mark directly, or stands at the start of the
    // text, and there is no neighbour to report.
    if (end == position) {
        return std::nullopt;
    }
    int32_t start = end;
    while (start > 0 && isWordCharacter(text.char32At(start - 1))) {
        start = text.moveIndex32(start, -1);
    }
    if (start == end) {
        return std::nullopt;
    }
    return wordAt(text, start, end);
}

std::optional<NumberNeighbours::Word> NumberNeighbours::after(const icu::UnicodeString& text,
                                                              int32_t position) {
    int32_t start = position;
    while (start < text.length() && isGap(text.char32At(start))) {
        start = text.moveIndex32(start, 1);
    }
    if (start == position) {
        return std::nullopt;
    }
    int32_t end = start;
    while (end < text.length() && isWordCharacter(text.char32At(end))) {
        end = text.moveIndex32(end, 1);
    }
    if (start == end) {
        return std::nullopt;
    }
    return wordAt(text, start, end);
}

bool NumberNeighbours::goesOnBefore(const icu::UnicodeString& text, int32_t start) {
    const auto previous = before(text, start);
    if (!previous) {
        return false;
    }
    const std::string first = firstWordFrom(text, start);
    const std::string word = ascii(previous->key);
    if (word == "point") {
        return SpokenNumbers::numberWords().count(first) > 0;
    }
    if (SpokenNumbers::canFollow(word, first)) {
        return true;
    }
    if (word == "and") {
        // One "and" is crossed and no more: for "hundred and five" with start at "five", beforeAnd
        // is "hundred", and canFollow is asked about "hundred" and "five".
        const auto beforeAnd = before(text, previous->start);
        return beforeAnd && SpokenNumbers::canFollow(ascii(beforeAnd->key), first);
    }
    return false;
}

bool NumberNeighbours::goesOnAfter(const icu::UnicodeString& text, int32_t end) {
    const auto next = after(text, end);
    if (!next) {
        return false;
    }
    const std::string last = lastWordUpTo(text, end);
    const std::string word = ascii(next->key);
    // With no number word behind it, "point" may be an ordinary word, so the answer is no and the
    // later tests are not tried.
    if (word == "point") {
        return isNumberWord(after(text, next->end));
    }
    if (SpokenNumbers::decadeWords().count(word) > 0 || SpokenNumbers::canFollow(last, word)) {
        return true;
    }
    if (word == "and") {
        const auto afterAnd = after(text, next->end);
        return afterAnd && SpokenNumbers::canFollow(last, ascii(afterAnd->key));
    }
    return false;
}

bool NumberNeighbours::touchesDecimalPoint(const icu::UnicodeString& text, int32_t start,
                                           int32_t end) {
    const auto previous = before(text, start);
    if (previous && ascii(previous->key) == "point") {
        return true;
    }
    const auto next = after(text, end);
    return next && ascii(next->key) == "point" && isNumberWord(after(text, next->end));
}

bool NumberNeighbours::isContextWord(std::u16string_view word) {
    // Built once on first use; initialising a function-local static is thread-safe. A word set
    // that the checks above start to read must be added here too, or formatters would leave its
    // words out of their searched stretches.
    static const WordStretches::Words words = [] {
        std::vector<std::string> all{"point", "and"};
        for (const auto* set :
             {&SpokenNumbers::numberWords(), &SpokenNumbers::ordinalWords(),
              &SpokenNumbers::decadeWords(), &SpokenNumbers::largerMagnitudes()}) {
            all.insert(all.end(), set->begin(), set->end());
        }
        return WordStretches::Words(all);
    }();
    return words.contains(word);
}

} // namespace orlune
