// An endpoint as the user types it into a provider's settings: validated with and without
// local plain HTTP. Never throws; what passes is an absolute URL whose origin can be named.

#include "Core/Net/OnlineEndpoint.hpp"

#include "Core/Net/URLComponents.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const bool allowsLocalHTTP : {false, true}) {
        const auto url = OnlineEndpoint::validateEndpoint(text, allowsLocalHTTP);
        if (!url) {
            continue;
        }
        const auto parts = url->components();
        if (!parts.scheme || !parts.host) {
            std::abort();
        }
        (void)OnlineEndpoint::origin(*url);
        (void)OnlineEndpoint::isLocalNetworkHost(*parts.host);
    }
    (void)OnlineEndpoint::isLocalNetworkHost(text);
    return 0;
}
