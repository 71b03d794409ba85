#pragma once

#include "Core/Net/URLComponents.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// An absolute URL (it has a scheme), held as its text. Pure value; any thread.
class URL {
public:
    // Nothing when the text is not a URL with a scheme (see URLComponents::parse).
    static std::optional<URL> parse(std::string_view text);

    const std::string& string() const { return text_; }
    // The parts of this URL; always succeeds for a parsed URL.
    URLComponents components() const;

    bool operator==(const URL&) const = default;

private:
    explicit URL(std::string text)
        : text_(std::move(text)) {}
    std::string text_;
};

} // namespace orlune

template <>
struct std::hash<orlune::URL> {
    std::size_t operator()(const orlune::URL& u) const noexcept {
        return std::hash<std::string>{}(u.string());
    }
};
