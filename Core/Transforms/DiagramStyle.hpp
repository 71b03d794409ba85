#pragma once

#include "Core/Base/RawEnum.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>
#include <utility>

namespace orlune {

// The look of a diagram image. Encodes as its raw value, a bare JSON string.
enum class DiagramStyle { outline, flowchart, creative };

template <>
struct EnumTable<DiagramStyle> {
    static constexpr std::array cases{
        std::pair{DiagramStyle::outline, std::string_view("outline")},
        std::pair{DiagramStyle::flowchart, std::string_view("flowchart")},
        std::pair{DiagramStyle::creative, std::string_view("creative")},
    };
};

// The reshape menu title of the style.
constexpr std::string_view title(DiagramStyle style) {
    switch (style) {
    case DiagramStyle::outline:
        return "Outline";
    case DiagramStyle::flowchart:
        return "Flowchart";
    case DiagramStyle::creative:
        return "Go creative";
    }
    return {};
}

// The SF Symbol name shown beside the title; the interface kit maps it to an icon.
constexpr std::string_view symbolName(DiagramStyle style) {
    switch (style) {
    case DiagramStyle::outline:
        return "list.bullet.indent";
    case DiagramStyle::flowchart:
        return "flowchart";
    case DiagramStyle::creative:
        return "paintpalette";
    }
    return {};
}

} // namespace orlune

// Hashes the raw value text.
template <>
struct std::hash<orlune::DiagramStyle> {
    std::size_t operator()(orlune::DiagramStyle style) const noexcept {
        return std::hash<std::string_view>{}(orlune::rawValue(style));
    }
};
