#pragma once

#include "Core/Base/RawEnum.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

namespace orlune {

// A layout a text can be restructured into. Encodes as its raw value, a bare JSON string.
enum class TextLayout { mixed, bullets, numbered };

template <>
struct EnumTable<TextLayout> {
    static constexpr std::array cases{
        std::pair{TextLayout::mixed, std::string_view("mixed")},
        std::pair{TextLayout::bullets, std::string_view("bullets")},
        std::pair{TextLayout::numbered, std::string_view("numbered")},
    };
};

// The reshape menu title of the layout.
constexpr std::string_view title(TextLayout layout) {
    switch (layout) {
    case TextLayout::mixed:
        return "Paragraphs and bullets";
    case TextLayout::bullets:
        return "Bullets";
    case TextLayout::numbered:
        return "Numbered list";
    }
    return {};
}

// The SF Symbol name shown beside the title; the interface kit maps it to an icon.
constexpr std::string_view symbolName(TextLayout layout) {
    switch (layout) {
    case TextLayout::mixed:
        return "text.justify.left";
    case TextLayout::bullets:
        return "list.bullet";
    case TextLayout::numbered:
        return "list.number";
    }
    return {};
}

} // namespace orlune

// Hashes the raw value text.
template <>
struct std::hash<orlune::TextLayout> {
    std::size_t operator()(orlune::TextLayout layout) const noexcept {
        return std::hash<std::string_view>{}(orlune::rawValue(layout));
    }
};
