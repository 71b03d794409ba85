#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orlune::text {

// User-perceived characters (extended grapheme clusters). Where the Parts count or cut
// "characters" they mean these: "👍🏽" is one, "e\u0301" is one, "\r\n" is one.

std::size_t graphemeCount(std::string_view s);

// The characters of `s` as views into it, in order.
std::vector<std::string_view> graphemes(std::string_view s);

// The first `n` characters (the whole text when it has fewer).
std::string prefixGraphemes(std::string_view s, std::size_t n);
// The last `n` characters.
std::string suffixGraphemes(std::string_view s, std::size_t n);

} // namespace orlune::text
