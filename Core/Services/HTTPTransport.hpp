#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Net/HTTPURLResponse.hpp"
#include "Core/Net/URLRequest.hpp"

#include <cstdint>
#include <vector>

namespace orlune {

// Sends one HTTP request. Used by the online transcription, polishing, image and account
// clients; the application's transport refuses redirects and keeps no cookies or cache.
class HTTPTransport {
public:
    // The response body and the final response (a refused redirect arrives as its 3xx).
    struct Result {
        std::vector<std::uint8_t> body;
        HTTPURLResponse response;
    };

    virtual ~HTTPTransport() = default;

    // Throws the URL-loading error (URLError) unchanged; adds no retry of its own.
    virtual Task<Result> data(URLRequest request) = 0;
};

} // namespace orlune
