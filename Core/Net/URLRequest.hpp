#pragma once

#include "Core/Net/HTTPHeaders.hpp"
#include "Core/Net/URL.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orlune {

// One HTTP request for an `HTTPTransport`. Pure value.
struct URLRequest {
    URL url;
    std::string httpMethod = "GET";
    HTTPHeaders headers;
    std::vector<std::uint8_t> httpBody;
    // The longest wait, in seconds, for the connection or for more data; nothing uses the
    // transport's default.
    std::optional<double> timeoutInterval;

    explicit URLRequest(URL u)
        : url(std::move(u)) {}

    std::optional<std::string> value(std::string_view field) const { return headers.value(field); }
    void setValue(std::optional<std::string> v, std::string_view field) {
        headers.setValue(std::move(v), field);
    }

    bool operator==(const URLRequest&) const = default;
};

} // namespace orlune
