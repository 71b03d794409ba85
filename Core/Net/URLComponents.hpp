#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// A URL split into its generic parts (scheme://user:password@host:port/path?query#fragment),
// exactly as written: nothing is decoded, lower-cased or normalised, so numeric hosts such as
// "127.1" stay visible to the endpoint rules. An empty query or fragment ("?" or "#" alone) is
// present, not absent. Pure value; any thread.
struct URLComponents {
    std::optional<std::string> scheme;
    std::optional<std::string> user;
    std::optional<std::string> password;
    // The host as written; an IPv6 literal keeps its brackets. Absent without an authority.
    std::optional<std::string> host;
    // An explicit port; values too large for the port range saturate at 99999 so that range
    // checks still see them.
    std::optional<std::uint32_t> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    // Splits a URL or a relative reference. Nothing when the text holds characters a URL may
    // not hold (spaces, control or non-ASCII characters, a stray "%"), an unterminated IPv6
    // literal, or a port that is not all digits.
    static std::optional<URLComponents> parse(std::string_view text);

    // The text of the parts, in the order they were parsed from.
    std::string string() const;

    bool operator==(const URLComponents&) const = default;
};

} // namespace orlune
