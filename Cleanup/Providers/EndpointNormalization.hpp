#pragma once

#include "Cleanup/Providers/PolishingProvider.hpp"
#include "Core/Net/URL.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// How a polishing endpoint typed by the user becomes one canonical base URL, and the host
// classes behind that rule. Hosts are tested after lower-casing and stripping "[" and "]".
// Pure functions; any thread; nothing throws.
struct EndpointNormalization {
    EndpointNormalization() = delete;

    // The trimmed endpoint, or the provider's default endpoint when that is empty.
    static std::string effectiveEndpointText(std::string_view endpoint, PolishingProvider provider);

    // The text unchanged when it has a scheme ("http://", "https://", or any other ":/" form,
    // which the scheme check refuses later); otherwise with "http://" in front for a server of
    // the user's own on a local-network host, else "https://".
    static std::string addingDefaultScheme(std::string_view text, PolishingProvider provider);

    // The canonical base URL of an endpoint text for a provider, or nothing when it is refused:
    // user information, a query or a fragment (even empty), no host, a scheme other than https
    // and http, an unspecified or disguised numeric host, a bad port, or plain http that is not
    // a server of the user's own on a local-network host. Scheme and host come lower-cased, the
    // default port dropped, the path as normalizedEndpointPath gives it.
    static std::optional<URL> normalizedURL(std::string_view endpoint, PolishingProvider provider);

    // "localhost", names ending in ".local", single-label names, IPv4 loopback and private
    // ranges (10/8, 172.16/12, 192.168/16, 169.254/16), IPv6 loopback, fc00::/7 and fe80::/10.
    static bool isLocalNetworkHost(std::string_view host);
    // "localhost", 127.0.0.0/8 and ::1 only.
    static bool isLoopbackHost(std::string_view host);
    // "0.0.0.0" and the all-zero IPv6 address.
    static bool isUnspecifiedHost(std::string_view host);
    // Numeric hosts that could mean another address than they seem to: a ":" text that is no
    // IPv6 literal, an IPv4 literal not in plain dotted-quad form, all-digit texts, "0x…", and
    // digits-and-dots texts that are no IPv4 literal.
    static bool isAmbiguousNumericHost(std::string_view host);

    // The port to keep: nothing stays nothing; 443 with https and 80 with http become nothing;
    // a port outside 1...65535 is refused (valid false).
    struct Port {
        bool valid = true;
        std::optional<std::uint32_t> port;
        bool operator==(const Port&) const = default;
    };
    static Port normalizedPort(std::optional<std::uint32_t> port, std::string_view scheme);

    // Empty segments dropped: "" for "" or "/" or only slashes, else "/" + segments joined by
    // "/". Letter case kept.
    static std::string collapsedPath(std::string_view path);
    // The collapsed path without the request suffix a user may have pasted ("/chat/completions",
    // Anthropic's "/messages", Azure's "/openai/deployments/…"); an empty result becomes the
    // provider's default base path, except for azureOpenAI, qwen and custom.
    static std::string normalizedEndpointPath(std::string_view path, PolishingProvider provider);
    // "/" + the non-empty ones of (collapsed base path, suffix), each without outer slashes.
    static std::string joinedRequestPath(std::string_view basePath, std::string_view suffix);
};

} // namespace orlune
