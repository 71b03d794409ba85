#pragma once

#include "Core/Json/Json.hpp"

#include <string_view>

namespace orlune {

// Parses JSON text, untrusted or not, into the ordered form: members keep the order they came
// in, a repeated key keeps its first place and its last value. Linear in the size of the text
// however many keys one object holds, and any depth of nesting is safe. Throws
// JsonDecodingError "The data isn’t valid JSON." on a syntax error.
Json parseJsonText(std::string_view text);

} // namespace orlune
