#pragma once

#include <string_view>

namespace orlune::text {

// Localized case-insensitive order of the current locale (ICU collator, secondary strength):
// negative, zero or positive. "apple" < "Banana" < "cherry".
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);

// Plain order of the texts' Unicode scalar values (code-point order), negative/zero/positive.
int codePointCompare(std::string_view a, std::string_view b);

} // namespace orlune::text
