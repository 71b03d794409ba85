#include "Cleanup/Providers/EndpointNormalization.hpp"

#include "Core/Net/OnlineEndpoint.hpp"
#include "Core/Net/URLComponents.hpp"
#include "Core/Rules/RuleText.hpp"
#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/Trimming.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace orlune {
namespace {

std::string strippingBrackets(std::string_view s) {
    while (!s.empty() && (s.front() == '[' || s.front() == ']')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == '[' || s.back() == ']')) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

// IPv4 in dotted-quad form and IPv6 in its standard text forms, as the address parsers of the
// C library read them.
std::optional<std::array<std::uint8_t, 4>> ipv4Bytes(const std::string& host) {
    in_addr addr{};
    if (inet_pton(AF_INET, host.c_str(), &addr) != 1) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &addr, 4);
    return bytes;
}

std::optional<std::array<std::uint8_t, 16>> ipv6Bytes(const std::string& host) {
    in6_addr addr{};
    if (inet_pton(AF_INET6, host.c_str(), &addr) != 1) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), &addr, 16);
    return bytes;
}

bool isIPv6Loopback(const std::array<std::uint8_t, 16>& b) {
    return std::all_of(b.begin(), b.begin() + 15, [](std::uint8_t x) { return x == 0; }) &&
           b[15] == 1;
}

std::vector<std::string_view> pathSegments(std::string_view path) {
    std::vector<std::string_view> segments;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto segment = path.substr(0, slash);
        if (!segment.empty()) {
            segments.push_back(segment);
        }
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return segments;
}

std::string_view trimmingSlashes(std::string_view s) {
    while (!s.empty() && s.front() == '/') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == '/') {
        s.remove_suffix(1);
    }
    return s;
}

// P without `suffix` when P, lower-cased, ends with it.
std::string droppingSuffix(const std::string& path, std::string_view suffix) {
    if (path.size() >= suffix.size() && text::asciiLowercased(path).ends_with(suffix)) {
        return EndpointNormalization::collapsedPath(
            std::string_view(path).substr(0, path.size() - suffix.size()));
    }
    return path;
}

} // namespace

std::string EndpointNormalization::effectiveEndpointText(std::string_view endpoint,
                                                         PolishingProvider provider) {
    std::string text = text::trimmed(endpoint);
    if (text.empty()) {
        text = std::string(defaultEndpoint(provider));
    }
    return text;
}

std::string EndpointNormalization::addingDefaultScheme(std::string_view text,
                                                       PolishingProvider provider) {
    const std::string lowered = text::asciiLowercased(text);
    if (lowered.starts_with("http://") || lowered.starts_with("https://") ||
        text.find(":/") != std::string_view::npos) {
        return std::string(text);
    }
    const std::string candidate = "http://" + std::string(text);
    const auto parts = URLComponents::parse(candidate);
    const std::string host =
        parts && parts->host ? text::asciiLowercased(*parts->host) : std::string();
    if (isServer(provider) && isLocalNetworkHost(host)) {
        return candidate;
    }
    return "https://" + std::string(text);
}

std::optional<URL> EndpointNormalization::normalizedURL(std::string_view endpoint,
                                                        PolishingProvider provider) {
    const std::string effective = effectiveEndpointText(endpoint, provider);
    if (effective.empty()) {
        return std::nullopt;
    }
    auto parts = URLComponents::parse(addingDefaultScheme(effective, provider));
    if (!parts || parts->user || parts->password || parts->query || parts->fragment) {
        return std::nullopt;
    }
    if (!parts->host || text::isBlank(*parts->host)) {
        return std::nullopt;
    }
    const std::string scheme =
        parts->scheme ? text::asciiLowercased(*parts->scheme) : std::string();
    if (scheme != "https" && scheme != "http") {
        return std::nullopt;
    }
    const std::string host = text::asciiLowercased(text::trimmed(*parts->host));
    // An escape in a host would let the text checked here differ from the host contacted.
    if (host.find('%') != std::string::npos || isUnspecifiedHost(host) ||
        isAmbiguousNumericHost(host)) {
        return std::nullopt;
    }
    const Port port = normalizedPort(parts->port, scheme);
    if (!port.valid) {
        return std::nullopt;
    }
    if (scheme == "http" && !(isServer(provider) && isLocalNetworkHost(host))) {
        return std::nullopt;
    }
    URLComponents rebuilt;
    rebuilt.scheme = scheme;
    rebuilt.host = host;
    rebuilt.port = port.port;
    rebuilt.path = normalizedEndpointPath(parts->path, provider);
    return URL::parse(rebuilt.string());
}

bool EndpointNormalization::isLocalNetworkHost(std::string_view host) {
    const std::string bare = strippingBrackets(text::asciiLowercased(host));
    if (bare == "localhost" || bare.ends_with(".local")) {
        return true;
    }
    if (ipv4Bytes(bare) || ipv6Bytes(bare)) {
        // The address ranges are the transport's own rule for keys over plain http.
        return OnlineEndpoint::isLocalNetworkHost(bare);
    }
    return bare.find_first_of(":.") == std::string::npos;
}

bool EndpointNormalization::isLoopbackHost(std::string_view host) {
    const std::string bare = strippingBrackets(text::asciiLowercased(host));
    if (bare == "localhost") {
        return true;
    }
    if (const auto v4 = ipv4Bytes(bare)) {
        return (*v4)[0] == 127;
    }
    const auto v6 = ipv6Bytes(bare);
    return v6 && isIPv6Loopback(*v6);
}

bool EndpointNormalization::isUnspecifiedHost(std::string_view host) {
    const std::string bare = strippingBrackets(host);
    if (bare == "0.0.0.0") {
        return true;
    }
    const auto v6 = ipv6Bytes(bare);
    return v6 && *v6 == std::array<std::uint8_t, 16>{};
}

bool EndpointNormalization::isAmbiguousNumericHost(std::string_view host) {
    const std::string bare = strippingBrackets(host);
    if (bare.find(':') != std::string::npos) {
        return !ipv6Bytes(bare).has_value();
    }
    if (const auto v4 = ipv4Bytes(bare)) {
        const auto& b = *v4;
        const std::string canonical = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." +
                                      std::to_string(b[2]) + "." + std::to_string(b[3]);
        return canonical != bare;
    }
    if (RuleText::isAllNumeric(bare) || text::asciiLowercased(bare).starts_with("0x")) {
        return true;
    }
    const bool digitsAndDots = std::all_of(
        bare.begin(), bare.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    return digitsAndDots && bare.find('.') != std::string::npos;
}

EndpointNormalization::Port EndpointNormalization::normalizedPort(std::optional<std::uint32_t> port,
                                                                  std::string_view scheme) {
    if (!port) {
        return {};
    }
    if (*port < 1 || *port > 65535) {
        return {false, std::nullopt};
    }
    if ((*port == 443 && scheme == "https") || (*port == 80 && scheme == "http")) {
        return {};
    }
    return {true, port};
}

std::string EndpointNormalization::collapsedPath(std::string_view path) {
    std::string out;
    for (const auto segment : pathSegments(path)) {
        out += "/";
        out += segment;
    }
    return out;
}

std::string EndpointNormalization::normalizedEndpointPath(std::string_view path,
                                                          PolishingProvider provider) {
    std::string p = collapsedPath(path);
    switch (provider) {
    case PolishingProvider::anthropic:
        p = droppingSuffix(p, "/messages");
        break;
    case PolishingProvider::azureOpenAI:
        if (!p.empty()) {
            if (const auto at = p.find("/openai/deployments/"); at != std::string::npos) {
                p = collapsedPath(std::string_view(p).substr(0, at));
            } else if (p == "/openai" || p.starts_with("/openai/")) {
                p.clear();
            }
        }
        break;
    default:
        p = droppingSuffix(p, "/chat/completions");
        break;
    }
    if (!p.empty()) {
        return p;
    }
    switch (provider) {
    case PolishingProvider::azureOpenAI:
    case PolishingProvider::qwen:
    case PolishingProvider::custom:
        return p;
    default:
        break;
    }
    const auto defaults = URLComponents::parse(defaultEndpoint(provider));
    return defaults ? collapsedPath(defaults->path) : std::string();
}

std::string EndpointNormalization::joinedRequestPath(std::string_view basePath,
                                                     std::string_view suffix) {
    const std::string base = collapsedPath(basePath);
    std::string out;
    for (const auto part : {trimmingSlashes(base), trimmingSlashes(suffix)}) {
        if (!part.empty()) {
            out += "/";
            out += part;
        }
    }
    return out.empty() ? "/" : out;
}

} // namespace orlune
