#include "Core/Text/Trimming.hpp"

#include "Core/Text/CharacterClass.hpp"
#include "Core/Text/GraphemeCursor.hpp"

#include <unicode/utf8.h>

namespace orlune::text {

namespace {

UChar32 codePointAt(std::string_view s, std::ptrdiff_t offset) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    auto i = static_cast<int32_t>(offset);
    UChar32 c = 0;
    U8_NEXT(bytes, i, static_cast<int32_t>(s.size()), c);
    return c;
}

// Drops whole characters from both ends while their first code point satisfies `drop`.
template <typename Predicate>
std::string_view trimmedView(std::string_view s, Predicate drop) {
    if (s.empty()) {
        return s;
    }
    GraphemeCursor cursor(s);
    auto start = cursor.first();
    for (auto b = cursor.next(); b != GraphemeCursor::done && drop(codePointAt(s, start));
         b = cursor.next()) {
        start = b;
    }
    if (start == static_cast<std::ptrdiff_t>(s.size())) {
        return {};
    }
    auto end = cursor.last();
    for (auto b = cursor.previous();
         b != GraphemeCursor::done && b >= start && drop(codePointAt(s, b));
         b = cursor.previous()) {
        end = b;
    }
    return s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

bool isTrimmable(UChar32 c) {
    return c >= 0 && isWhitespaceOrNewline(c);
}

bool isWordEdge(UChar32 c) {
    return c >= 0 && (isWhitespaceOrNewline(c) || isPunctuation(c) || isSymbol(c));
}

bool isAsciiBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

std::string trimmed(std::string_view s) {
    // Most texts have nothing to trim: a non-blank ASCII byte at each end cannot belong to a
    // white-space character.
    if (s.empty() || (static_cast<unsigned char>(s.front()) < 0x80 && !isAsciiBlank(s.front()) &&
                      static_cast<unsigned char>(s.back()) < 0x80 && !isAsciiBlank(s.back()))) {
        return std::string(s);
    }
    return std::string(trimmedView(s, isTrimmable));
}

std::string trimmedOfPunctuationAndSymbols(std::string_view s) {
    return std::string(trimmedView(s, isWordEdge));
}

bool isBlank(std::string_view s) {
    return trimmedView(s, isTrimmable).empty();
}

} // namespace orlune::text
