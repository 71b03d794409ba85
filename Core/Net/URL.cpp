#include "Core/Net/URL.hpp"

namespace orlune {

std::optional<URL> URL::parse(std::string_view text) {
    const auto parts = URLComponents::parse(text);
    if (!parts || !parts->scheme) {
        return std::nullopt;
    }
    return URL(std::string(text));
}

URLComponents URL::components() const {
    // A URL is only made from text that parsed.
    return URLComponents::parse(text_).value_or(URLComponents{});
}

} // namespace orlune
