#include "Core/Net/OnlineEndpoint.hpp"

#include "Core/Text/CaseMapping.hpp"
#include "Core/Text/Trimming.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace orlune {
namespace {

// The classic IPv4 parser (inet_aton) accepts shortened, octal and hexadecimal forms; the rules
// below rely on seeing what it accepts, then insist on the canonical text.
std::optional<std::array<std::uint8_t, 4>> parseIPv4(const std::string& host) {
    in_addr addr{};
    if (host.empty() || inet_aton(host.c_str(), &addr) == 0) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 4> bytes{};
    std::memcpy(bytes.data(), &addr.s_addr, 4);
    return bytes;
}

std::optional<std::array<std::uint8_t, 16>> parseIPv6(const std::string& host) {
    in6_addr addr{};
    if (inet_pton(AF_INET6, host.c_str(), &addr) != 1) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), &addr, 16);
    return bytes;
}

std::string dottedQuad(const std::array<std::uint8_t, 4>& b) {
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
           std::to_string(b[3]);
}

std::string_view trimmingBrackets(std::string_view s) {
    while (!s.empty() && (s.front() == '[' || s.front() == ']')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == '[' || s.back() == ']')) {
        s.remove_suffix(1);
    }
    return s;
}

bool isAcceptableHost(const std::string& bare) {
    if (const auto v4 = parseIPv4(bare)) {
        return dottedQuad(*v4) == bare && *v4 != std::array<std::uint8_t, 4>{};
    }
    if (bare.find(':') != std::string::npos) {
        const auto v6 = parseIPv6(bare);
        return v6 && *v6 != std::array<std::uint8_t, 16>{};
    }
    const bool numericLooking = std::all_of(
        bare.begin(), bare.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    return !numericLooking && !bare.starts_with("0x");
}

} // namespace

std::optional<URL> OnlineEndpoint::validateEndpoint(std::string_view text, bool allowsLocalHTTP) {
    auto parts = URLComponents::parse(text::trimmed(text));
    if (!parts || parts->user || parts->password || parts->query || parts->fragment) {
        return std::nullopt;
    }
    if (!parts->host) {
        return std::nullopt;
    }
    const std::string host = text::asciiLowercased(*parts->host);
    if (host.empty() || !parts->scheme) {
        return std::nullopt;
    }
    const std::string scheme = text::asciiLowercased(*parts->scheme);
    if (scheme != "https" && scheme != "http") {
        return std::nullopt;
    }
    const std::string bare(trimmingBrackets(host));
    // Escapes in a host would let the text we check differ from the host that is contacted.
    if (bare.empty() || bare.find('%') != std::string::npos) {
        return std::nullopt;
    }
    if (parts->port && (*parts->port < 1 || *parts->port > 65535)) {
        return std::nullopt;
    }
    if (!isAcceptableHost(bare)) {
        return std::nullopt;
    }
    if (scheme == "http" && !(allowsLocalHTTP && isLocalNetworkHost(bare))) {
        return std::nullopt;
    }
    parts->scheme = scheme;
    parts->host = host;
    if (parts->port && *parts->port == (scheme == "https" ? 443u : 80u)) {
        parts->port.reset();
    }
    return URL::parse(parts->string());
}

std::optional<std::string> OnlineEndpoint::origin(const URL& url) {
    const auto parts = URLComponents::parse(url.string());
    if (!parts || !parts->scheme || !parts->host || parts->host->empty()) {
        return std::nullopt;
    }
    std::string out = *parts->scheme + "://" + *parts->host;
    if (parts->port) {
        out += ":" + std::to_string(*parts->port);
    }
    return out;
}

bool OnlineEndpoint::mayBeStored(std::string_view text) {
    if (text.find('?') != std::string_view::npos) {
        return false;
    }
    const std::size_t scheme = text.find("://");
    std::string_view authority = scheme == std::string_view::npos ? text : text.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/#"));
    if (authority.find('@') != std::string_view::npos) {
        return false;
    }
    // An IPv6 host's colons are no port separators.
    if (const std::size_t bracket = authority.rfind(']'); bracket != std::string_view::npos) {
        authority.remove_prefix(bracket + 1);
    }
    const std::size_t colon = authority.find(':');
    if (colon == std::string_view::npos) {
        return true;
    }
    const std::string_view port = authority.substr(colon + 1);
    return std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string OnlineEndpoint::storedForm(std::string_view text) {
    return mayBeStored(text) ? std::string(text) : std::string();
}

bool OnlineEndpoint::isLocalNetworkHost(std::string_view host) {
    if (host == "localhost") {
        return true;
    }
    const std::string h(host);
    if (const auto v4 = parseIPv4(h)) {
        const auto& b = *v4;
        return b[0] == 10 || b[0] == 127 || (b[0] == 169 && b[1] == 254) ||
               (b[0] == 172 && b[1] >= 16 && b[1] <= 31) || (b[0] == 192 && b[1] == 168);
    }
    if (const auto v6 = parseIPv6(h)) {
        const auto& b = *v6;
        const bool loopback =
            std::all_of(b.begin(), b.begin() + 15, [](std::uint8_t x) { return x == 0; }) &&
            b[15] == 1;
        return loopback || (b[0] & 0xFE) == 0xFC || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80);
    }
    return false;
}

} // namespace orlune
