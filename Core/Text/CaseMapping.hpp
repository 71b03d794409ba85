#pragma once

#include <string>
#include <string_view>

namespace orlune::text {

// Case mapping in the root locale (locale-independent): "ÉTÉ" -> "été".
std::string lowercased(std::string_view s);
std::string uppercased(std::string_view s);
// Upper-cases the first character only; the rest keeps its case.
std::string capitalizingFirst(std::string_view s);
// Lower-cases the first character only; the rest keeps its case.
std::string lowercasingFirst(std::string_view s);
// Only A-Z lower-cased, every other byte kept: for protocol tokens (schemes, host names).
std::string asciiLowercased(std::string_view s);

} // namespace orlune::text
