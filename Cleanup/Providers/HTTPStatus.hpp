#pragma once

#include "Core/Net/HTTPURLResponse.hpp"

namespace orlune {

// How the provider clients read a response's status. Pure.
struct HTTPStatus {
    HTTPStatus() = delete;

    // libcurl only ever hands back HTTP responses; one without a three-digit status stands for
    // the "not an HTTP response" answer the clients refuse.
    static bool isHTTPResponse(const HTTPURLResponse& response) {
        return response.statusCode >= 100 && response.statusCode <= 999;
    }
    static bool isSuccess(int status) { return status >= 200 && status <= 299; }
};

} // namespace orlune
