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

    // Whether endpoint text may go into the settings file as typed: not when it holds user
    // information (an "@" before the host, or anything but a port after the host's ":", as a
    // password on its way) or a query, either of which can carry a key. Lenient on purpose: text
    // still being typed counts. validateEndpoint refuses such text anyway.
    static bool mayBeStored(std::string_view text);
    // `text` as the settings file keeps it: as typed, or empty where it may not be stored.
    static std::string storedForm(std::string_view text);
    // What a configuration says of an endpoint it may not store.
    static constexpr std::string_view kNotStoredMessage =
        "This endpoint is not saved: it holds a user name, password or query, which can carry a "
        "key. Enter the endpoint without them and put the key in the API key field.";

    // Whether plain HTTP may be used to reach `host` (lower-case, without brackets): "localhost",
    // IPv4 loopback, private and link-local ranges, IPv6 loopback, unique-local and link-local.
    static bool isLocalNetworkHost(std::string_view host);
};

} // namespace orlune
