#pragma once

#include "Core/Base/RawEnum.hpp"

#include <array>
#include <functional>
#include <string_view>
#include <utility>

namespace orlune {

// How the library lists its items; kept in the settings by raw value.
enum class LibraryLayout {
    list,
    compact,
    grid,
};

template <>
struct EnumTable<LibraryLayout> {
    static constexpr std::array cases{
        std::pair{LibraryLayout::list, std::string_view("list")},
        std::pair{LibraryLayout::compact, std::string_view("compact")},
        std::pair{LibraryLayout::grid, std::string_view("grid")},
    };
};

} // namespace orlune

template <>
struct std::hash<orlune::LibraryLayout> {
    std::size_t operator()(orlune::LibraryLayout l) const noexcept {
        return std::hash<std::string_view>{}(orlune::rawValue(l));
    }
};
