#include "Core/Text/Lines.hpp"

#include "Core/Text/CharacterClass.hpp"

#include <unicode/utf8.h>

namespace orlune::text {

namespace {

// A lone LF is always a character of its own (grapheme rules break around controls); only CR LF
// joins it to something, so a byte scan finds line-feed characters exactly.
std::size_t nextLineFeed(std::string_view s, std::size_t from) {
    for (auto i = s.find('\n', from); i != std::string_view::npos; i = s.find('\n', i + 1)) {
        if (i == 0 || s[i - 1] != '\r') {
            return i;
        }
    }
    return std::string_view::npos;
}

} // namespace

std::string_view firstLine(std::string_view s) {
    const auto lf = nextLineFeed(s, 0);
    return lf == std::string_view::npos ? s : s.substr(0, lf);
}

std::vector<std::string_view> splitAtLineFeeds(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (auto lf = nextLineFeed(s, 0); lf != std::string_view::npos; lf = nextLineFeed(s, start)) {
        parts.push_back(s.substr(start, lf - start));
        start = lf + 1;
    }
    parts.push_back(s.substr(start));
    return parts;
}

std::vector<std::string_view> splitAtNewlines(std::string_view s) {
    std::vector<std::string_view> parts;
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto size = static_cast<int32_t>(s.size());
    int32_t start = 0;
    for (int32_t i = 0; i < size;) {
        const int32_t at = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, size, c);
        if (c < 0 || !isNewline(c)) {
            continue;
        }
        parts.push_back(
            s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
        if (c == '\r' && i < size && bytes[i] == '\n') {
            ++i;
        }
        start = i;
    }
    parts.push_back(s.substr(static_cast<std::size_t>(start)));
    return parts;
}

} // namespace orlune::text
