#pragma once

#include "Core/Net/URL.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// Validation and normalisation of endpoints typed by the user. Pure; any thread; never throws.
class OnlineEndpoint {
public:
    OnlineEndpoint() = delete;

    // The normalised endpoint (scheme and host lower-cased, default port dropped, path as
    // typed), or nothing when the text is not acceptable: HTTPS to any host, plain HTTP only
    // when `allowsLocalHTTP` and the host is on this machine or the local network. No reason is
    // given; callers word their own message.
    static std::optional<URL> validateEndpoint(std::string_view text, bool allowsLocalHTTP);

    // "scheme://host" plus ":port" when the URL has an explicit port; nothing without a scheme
    // or a host. Applied to a validated endpoint, equal endpoints give one origin.
    static std::optional<std::string> origin(const URL& url);

    // Whether plain HTTP may be used to reach `host` (lower-case, without brackets): "localhost",
    // IPv4 loopback, private and link-local ranges, IPv6 loopback, unique-local and link-local.
    static bool isLocalNetworkHost(std::string_view host);
};

} // namespace orlune
