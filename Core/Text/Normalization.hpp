#pragma once

#include <string>
#include <string_view>

namespace orlune::text {

// Unicode canonical composition (NFC).
std::string nfc(std::string_view s);

// Canonical equivalence: equal after NFC. Texts that decide behaviour compare this way.
bool canonicallyEqual(std::string_view a, std::string_view b);

} // namespace orlune::text
