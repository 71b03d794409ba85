#include "Core/Net/URLComponents.hpp"

#include <algorithm>

namespace orlune {
namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isUriCharacter(char c) {
    if (isAlpha(c) || isDigit(c)) {
        return true;
    }
    constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=%";
    return allowed.find(c) != std::string_view::npos;
}

// Every character is one a URI may hold, and every "%" starts a two-digit escape.
bool hasOnlyUriCharacters(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (!isUriCharacter(s[i])) {
            return false;
        }
        if (s[i] == '%' && (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2]))) {
            return false;
        }
    }
    return true;
}

bool hasBrackets(std::string_view s) {
    return s.find_first_of("[]") != std::string_view::npos;
}

std::optional<std::size_t> schemeEnd(std::string_view s) {
    if (s.empty() || !isAlpha(s.front())) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ':') {
            return i;
        }
        if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.')) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool parseAuthority(std::string_view authority, URLComponents& out) {
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
        const auto userinfo = authority.substr(0, at);
        if (hasBrackets(userinfo)) {
            return false;
        }
        const auto colon = userinfo.find(':');
        out.user = std::string(userinfo.substr(0, colon));
        if (colon != std::string_view::npos) {
            out.password = std::string(userinfo.substr(colon + 1));
        }
        authority.remove_prefix(at + 1);
    }
    std::string_view rest;
    if (!authority.empty() && authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        const auto inner = authority.substr(1, close - 1);
        if (hasBrackets(inner)) {
            return false;
        }
        out.host = std::string(authority.substr(0, close + 1));
        rest = authority.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            return false;
        }
    } else {
        const auto colon = authority.find(':');
        const auto host = authority.substr(0, colon);
        if (hasBrackets(host)) {
            return false;
        }
        out.host = std::string(host);
        rest = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon);
    }
    if (rest.empty()) {
        return true;
    }
    const auto digits = rest.substr(1);
    if (digits.empty()) {
        return false;
    }
    std::uint32_t port = 0;
    for (const char c : digits) {
        if (!isDigit(c)) {
            return false;
        }
        port = std::min<std::uint32_t>(port * 10 + static_cast<std::uint32_t>(c - '0'), 99999);
    }
    out.port = port;
    return true;
}

} // namespace

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
    if (!hasOnlyUriCharacters(text)) {
        return std::nullopt;
    }
    URLComponents out;
    std::string_view rest = text;
    if (const auto end = schemeEnd(rest)) {
        out.scheme = std::string(rest.substr(0, *end));
        rest.remove_prefix(*end + 1);
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto end = rest.find_first_of("/?#");
        if (!parseAuthority(rest.substr(0, end), out)) {
            return std::nullopt;
        }
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    }
    const auto hash = rest.find('#');
    if (hash != std::string_view::npos) {
        out.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    const auto question = rest.find('?');
    if (question != std::string_view::npos) {
        out.query = std::string(rest.substr(question + 1));
        rest = rest.substr(0, question);
    }
    if (hasBrackets(rest) || (out.query && hasBrackets(*out.query)) ||
        (out.fragment && hasBrackets(*out.fragment))) {
        return std::nullopt;
    }
    out.path = std::string(rest);
    return out;
}

std::string URLComponents::string() const {
    std::string s;
    if (scheme) {
        s += *scheme;
        s += ':';
    }
    if (host) {
        s += "//";
        if (user) {
            s += *user;
            if (password) {
                s += ':';
                s += *password;
            }
            s += '@';
        }
        s += *host;
        if (port) {
            s += ':';
            s += std::to_string(*port);
        }
    }
    s += path;
    if (query) {
        s += '?';
        s += *query;
    }
    if (fragment) {
        s += '#';
        s += *fragment;
    }
    return s;
}

} // namespace orlune
