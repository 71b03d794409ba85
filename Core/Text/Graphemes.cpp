#include "Core/Text/Graphemes.hpp"

#include "Core/Text/GraphemeCursor.hpp"

namespace orlune::text {

std::size_t graphemeCount(std::string_view s) {
    if (s.empty()) {
        return 0;
    }
    GraphemeCursor cursor(s);
    std::size_t count = 0;
    cursor.first();
    while (cursor.next() != GraphemeCursor::done) {
        ++count;
    }
    return count;
}

std::vector<std::string_view> graphemes(std::string_view s) {
    std::vector<std::string_view> out;
    if (s.empty()) {
        return out;
    }
    GraphemeCursor cursor(s);
    auto start = cursor.first();
    for (auto end = cursor.next(); end != GraphemeCursor::done; end = cursor.next()) {
        out.push_back(
            s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        start = end;
    }
    return out;
}

std::string prefixGraphemes(std::string_view s, std::size_t n) {
    if (s.empty() || n == 0) {
        return {};
    }
    GraphemeCursor cursor(s);
    cursor.first();
    std::ptrdiff_t end = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = cursor.next();
        if (b == GraphemeCursor::done) {
            return std::string(s);
        }
        end = b;
    }
    return std::string(s.substr(0, static_cast<std::size_t>(end)));
}

std::string suffixGraphemes(std::string_view s, std::size_t n) {
    if (s.empty() || n == 0) {
        return {};
    }
    GraphemeCursor cursor(s);
    auto start = cursor.last();
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = cursor.previous();
        if (b == GraphemeCursor::done) {
            return std::string(s);
        }
        start = b;
    }
    return std::string(s.substr(static_cast<std::size_t>(start)));
}

} // namespace orlune::text
