#pragma once

#include "Core/Net/HTTPURLResponse.hpp"
#include "Core/Net/URL.hpp"

#include <optional>

namespace orlune {

// Where a download goes next after a response: nowhere for anything but a redirect (301, 302,
// 303, 307, 308), else the target of its "Location", resolved against the URL that answered.
// A model is fetched over https only, so a target that is not https (or that carries a user
// name or password) is refused. Pure.
struct SecureRedirect {
    SecureRedirect() = delete;

    // The most redirects one file may take.
    static constexpr int maximumHops = 5;

    static bool isRedirect(int statusCode);
    // None when `response` is no redirect. Throws ModelDownloadError::insecureRedirect for a
    // target that is not https, and URLError badServerResponse for a redirect without a usable
    // "Location".
    static std::optional<URL> target(const URL& from, const HTTPURLResponse& response);
};

} // namespace orlune
