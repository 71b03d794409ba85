#pragma once

#include <string>
#include <string_view>

namespace orlune {

// Percent-encoding of the parts the online clients put into request URLs. Every byte outside
// the allowed set becomes "%" and two upper-case hexadecimal digits. Pure; any thread.

// One path segment: the characters a URL path may hold, minus "/" (so "team/gpt" becomes
// "team%2Fgpt").
std::string percentEncodedPathSegment(std::string_view text);

// One query value: the characters a query may hold, minus "&", "=", "+" and "#", so a value can
// never add an item of its own.
std::string percentEncodedQueryValue(std::string_view text);

} // namespace orlune
