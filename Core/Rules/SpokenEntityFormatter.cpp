#include "Core/Rules/SpokenEntityFormatter.hpp"

#include "Core/Rules/SpokenNumbers.hpp"
#include "Core/Text/Lines.hpp"
#include "Core/Text/Utf16.hpp"

#include <set>
#include <string_view>

namespace orlune {

namespace {

// No entity contains one of these characters and every pattern sees a non-word character on
// either side of them, so a line can be formatted piece by piece between them with the same
// result; pieces that hold no word a member needs are skipped for that member. A period
// belongs to an entity only inside a meridiem ("a.m.", "p. m."), right after "a", "p" or "m".
bool separatesEntities(const char16_t* units, int32_t i) {
    const char16_t c = units[i];
    if (c == u'.') {
        const char16_t before = i > 0 ? static_cast<char16_t>(units[i - 1] | 0x20) : u' ';
        return before != u'a' && before != u'p' && before != u'm';
    }
    return c == u',' || c == u'?' || c == u'!' || c == u';' || c == u':' || c == u'(' ||
           c == u')' || c == u'"' || c == 0x201C || c == 0x201D;
}

// Characters whose case folding reaches ASCII letters: with one of them in the line the word
// test below could miss a case-insensitive match, so every member runs on every piece.
bool foldsIntoAscii(char16_t c) {
    return c == 0x00DF || c == 0x0130 || c == 0x0149 || c == 0x017F || c == 0x01F0 ||
           (c >= 0x1E96 && c <= 0x1E9A) || c == 0x1E9E || c == 0x212A ||
           (c >= 0xFB00 && c <= 0xFB06);
}

// Which members can match in a piece, judged from its runs of ASCII letters (a match of any
// member needs at least one of these whole words).
struct Needs {
    bool phone = false;
    bool currency = false;
    bool dateTime = false;
    bool contact = false;
    bool number = false;
};

const std::set<std::u16string, std::less<>>& monthAndHourWords() {
    static const std::set<std::u16string, std::less<>> words{
        u"january", u"february", u"march",    u"april", u"june", u"july",   u"august", u"september",
        u"october", u"november", u"december", u"one",   u"two",  u"three",  u"four",   u"five",
        u"six",     u"seven",    u"eight",    u"nine",  u"ten",  u"eleven", u"twelve"};
    return words;
}

const std::set<std::u16string, std::less<>>& numberWords16() {
    static const std::set<std::u16string, std::less<>> words = [] {
        std::set<std::u16string, std::less<>> out;
        for (const auto& word : SpokenNumbers::numberWords()) {
            out.insert(std::u16string(word.begin(), word.end()));
        }
        return out;
    }();
    return words;
}

bool isDigitWord(std::u16string_view word) {
    return word == u"zero" || word == u"oh" || word == u"one" || word == u"two" ||
           word == u"three" || word == u"four" || word == u"five" || word == u"six" ||
           word == u"seven" || word == u"eight" || word == u"nine";
}

Needs needsOf(const char16_t* units, int32_t start, int32_t end) {
    Needs needs;
    int digitWords = 0;
    std::u16string word;
    for (int32_t i = start; i <= end; ++i) {
        const char16_t c = i < end ? units[i] : u' ';
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            word.push_back(c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c);
            continue;
        }
        if (word.empty()) {
            continue;
        }
        if (isDigitWord(word)) {
            ++digitWords;
        }
        needs.number = needs.number || numberWords16().count(word) > 0;
        needs.currency = needs.currency || word == u"dollar" || word == u"dollars" ||
                         word == u"cent" || word == u"cents";
        needs.dateTime = needs.dateTime || monthAndHourWords().count(word) > 0;
        needs.contact = needs.contact || word == u"dot";
        word.clear();
    }
    needs.phone = digitWords >= 7;
    return needs;
}

bool isAsciiWordUnit(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_';
}

bool isAsciiSpaceOrHyphen(char16_t c) {
    return c == u' ' || c == u'-' || (c >= u'\t' && c <= u'\r');
}

std::u16string loweredWord(const char16_t* units, int32_t start, int32_t end) {
    std::u16string word(units + start, units + end);
    for (auto& c : word) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return word;
}

// Formats only the stretches of an ASCII piece that can hold a match: chains of words that
// `joins` accepts, separated by white space and hyphens. Each stretch is bounded by non-word
// characters, so the member sees the same matches and the same word boundaries as on the
// whole piece. A piece with other characters is formatted whole.
template <typename Member, typename Joins>
icu::UnicodeString formatStretches(const Member& member, const icu::UnicodeString& piece,
                                   Joins joins) {
    const char16_t* units = piece.getBuffer();
    const int32_t length = piece.length();
    for (int32_t i = 0; i < length; ++i) {
        if (units[i] >= 0x80) {
            return member.format(piece);
        }
    }
    icu::UnicodeString out;
    int32_t copied = 0;
    int32_t stretchStart = -1;
    int32_t stretchEnd = -1;
    const auto flush = [&] {
        if (stretchStart >= 0) {
            out.append(piece, copied, stretchStart - copied);
            out.append(
                member.format(icu::UnicodeString(piece, stretchStart, stretchEnd - stretchStart)));
            copied = stretchEnd;
            stretchStart = -1;
        }
    };
    int32_t i = 0;
    while (i < length) {
        if (!isAsciiWordUnit(units[i])) {
            if (!isAsciiSpaceOrHyphen(units[i])) {
                flush();
            }
            ++i;
            continue;
        }
        int32_t end = i;
        while (end < length && isAsciiWordUnit(units[end])) {
            ++end;
        }
        if (joins(loweredWord(units, i, end))) {
            if (stretchStart < 0) {
                stretchStart = i;
            }
            stretchEnd = end;
        } else {
            flush();
        }
        i = end;
    }
    flush();
    if (copied == 0) {
        return piece;
    }
    out.append(piece, copied, length - copied);
    return out;
}

} // namespace

std::string SpokenEntityFormatter::format(std::string_view text) const {
    if (text.empty()) {
        return {};
    }
    std::string out;
    out.reserve(text.size());
    bool firstLine = true;
    for (const auto line : text::splitAtLineFeeds(text)) {
        if (!firstLine) {
            out.push_back('\n');
        }
        firstLine = false;
        if (line.empty()) {
            continue;
        }
        // One conversion per line; the members work on UTF-16 in between.
        const icu::UnicodeString source = text::toUtf16(line);
        const char16_t* units = source.getBuffer();
        const int32_t length = source.length();
        bool exotic = false;
        for (int32_t i = 0; i < length && !exotic; ++i) {
            exotic = units[i] >= 0x80 && foldsIntoAscii(units[i]);
        }
        icu::UnicodeString result;
        int32_t start = 0;
        while (start <= length) {
            int32_t end = start;
            while (end < length && !separatesEntities(units, end)) {
                ++end;
            }
            if (end > start) {
                Needs needs =
                    exotic ? Needs{true, true, true, true, true} : needsOf(units, start, end);
                icu::UnicodeString piece(source, start, end - start);
                if (needs.phone) {
                    piece = formatStretches(
                        phone, piece, [](const std::u16string& word) { return isDigitWord(word); });
                }
                if (needs.currency) {
                    piece = formatStretches(currency, piece, [](const std::u16string& word) {
                        return word == u"and" || word == u"dollar" || word == u"dollars" ||
                               word == u"cent" || word == u"cents" ||
                               numberWords16().count(word) > 0;
                    });
                }
                if (needs.dateTime) {
                    piece = dateTime.format(piece);
                }
                if (needs.contact) {
                    piece = contact.format(piece);
                }
                if (needs.number) {
                    piece = formatStretches(number, piece, [](const std::u16string& word) {
                        return word == u"and" || numberWords16().count(word) > 0;
                    });
                }
                result.append(piece);
            }
            if (end < length) {
                result.append(units[end]);
            }
            start = end + 1;
        }
        out += text::toUtf8(result);
    }
    return out;
}

} // namespace orlune
