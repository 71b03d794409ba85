#include "Core/Net/HTTPHeaders.hpp"

#include <algorithm>

namespace orlune {
namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool HTTPHeaders::namesEqual(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

std::optional<std::string> HTTPHeaders::value(std::string_view name) const {
    for (const auto& [n, v] : fields_) {
        if (namesEqual(n, name)) {
            return v;
        }
    }
    return std::nullopt;
}

void HTTPHeaders::setValue(std::optional<std::string> value, std::string_view name) {
    std::erase_if(fields_, [&](const Field& f) { return namesEqual(f.first, name); });
    if (value) {
        fields_.emplace_back(std::string(name), std::move(*value));
    }
}

void HTTPHeaders::add(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
}

} // namespace orlune
