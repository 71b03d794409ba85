// A polishing provider's endpoint as the user types it: the default scheme added, the path
// collapsed and joined, the URL normalised. Pure functions that never throw.

#include "Cleanup/Providers/EndpointNormalization.hpp"

#include "Core/Base/RawEnum.hpp"
#include "Core/Net/URLComponents.hpp"
#include "fuzz/FuzzInput.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orlune;
    using Normalization = EndpointNormalization;
    fuzz::FuzzInput input(data, size);
    const auto& cases = EnumTable<PolishingProvider>::cases;
    const auto provider = cases[input.byte() % cases.size()].first;
    const auto endpoint = input.text();
    const auto suffix = input.rest();

    (void)Normalization::effectiveEndpointText(endpoint, provider);
    (void)Normalization::addingDefaultScheme(endpoint, provider);
    if (const auto url = Normalization::normalizedURL(endpoint, provider)) {
        const auto parts = url->components();
        (void)Normalization::normalizedPort(parts.port, parts.scheme.value_or(""));
        (void)Normalization::joinedRequestPath(parts.path, suffix);
    }
    (void)Normalization::isLocalNetworkHost(endpoint);
    (void)Normalization::isLoopbackHost(endpoint);
    (void)Normalization::isUnspecifiedHost(endpoint);
    (void)Normalization::isAmbiguousNumericHost(endpoint);
    (void)Normalization::collapsedPath(endpoint);
    (void)Normalization::normalizedEndpointPath(endpoint, provider);
    (void)Normalization::joinedRequestPath(endpoint, suffix);
    return 0;
}
