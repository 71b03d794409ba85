#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orlune::text {

// Splitting at line-feed *characters*: a lone "\n" is a line feed; the CR LF pair is one
// character that is not a line feed, so it never splits. Nothing else splits.

// The part before the first line feed (the whole text when it has none).
std::string_view firstLine(std::string_view s);

// All parts between line feeds, empty parts kept ("a\n\nb" gives "a", "", "b").
std::vector<std::string_view> splitAtLineFeeds(std::string_view s);

// Splits at any line-break character (isNewline), treating CR LF as one break; empty parts kept.
std::vector<std::string_view> splitAtNewlines(std::string_view s);

} // namespace orlune::text
