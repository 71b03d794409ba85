#pragma once

#include "Core/Net/HTTPHeaders.hpp"
#include "Core/Net/URL.hpp"

#include <optional>
#include <string>

namespace orlune {

// The response to one HTTP request: final status and headers. A redirect is not followed, so
// a 3xx arrives here with its own headers (for example "Location"). Pure value.
struct HTTPURLResponse {
    URL url;
    int statusCode = 0;
    HTTPHeaders headers;

    std::optional<std::string> value(std::string_view field) const { return headers.value(field); }

    bool operator==(const HTTPURLResponse&) const = default;
};

} // namespace orlune
