// Any text split into URL parts. Parsing never throws; the text of parsed parts parses again
// to the same parts.

#include "Core/Net/URLComponents.hpp"

#include "Core/Net/URL.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto parts = URLComponents::parse(text)) {
        const auto again = URLComponents::parse(parts->string());
        if (!again || !(*again == *parts)) {
            std::abort();
        }
    }
    if (const auto url = URL::parse(text)) {
        (void)url->components();
    }
    return 0;
}
