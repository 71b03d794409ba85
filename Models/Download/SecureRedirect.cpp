#include "Models/Download/SecureRedirect.hpp"

#include "Core/Net/URLError.hpp"
#include "Models/Download/ModelDownloadError.hpp"

#include <algorithm>

namespace orlune {
namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

// "scheme://authority" of an absolute URL.
std::string originOf(const URLComponents& parts) {
    std::string origin = *parts.scheme + "://" + parts.host.value_or("");
    if (parts.port) {
        origin += ":" + std::to_string(*parts.port);
    }
    return origin;
}

} // namespace

bool SecureRedirect::isRedirect(int statusCode) {
    return statusCode == 301 || statusCode == 302 || statusCode == 303 || statusCode == 307 ||
           statusCode == 308;
}

std::optional<URL> SecureRedirect::target(const URL& from, const HTTPURLResponse& response) {
    if (!isRedirect(response.statusCode)) {
        return std::nullopt;
    }
    const std::optional<std::string> location = response.value("Location");
    if (!location || location->empty()) {
        throw URLError(URLError::Code::badServerResponse, "a redirect without a Location");
    }
    const std::optional<URLComponents> reference = URLComponents::parse(*location);
    if (!reference) {
        throw URLError(URLError::Code::badServerResponse, "a redirect to an unreadable Location");
    }
    const URLComponents base = from.components();
    std::string resolved;
    if (reference->scheme) {
        resolved = *location;
    } else if (location->starts_with("//")) {
        resolved = *base.scheme + ":" + *location;
    } else if (location->starts_with("/")) {
        resolved = originOf(base) + *location;
    } else {
        // Relative to the folder of the path that answered.
        const std::string& path = base.path;
        const auto slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "/" : path.substr(0, slash + 1);
        resolved = originOf(base) + folder + *location;
    }
    const std::optional<URL> next = URL::parse(resolved);
    if (!next) {
        throw URLError(URLError::Code::badServerResponse, "a redirect to an unreadable Location");
    }
    const URLComponents parts = next->components();
    if (lowercased(parts.scheme.value_or("")) != "https" || parts.user || parts.password ||
        !parts.host || parts.host->empty()) {
        throw ModelDownloadError::insecureRedirect();
    }
    return next;
}

} // namespace orlune
