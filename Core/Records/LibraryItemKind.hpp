#pragma once

#include "Core/Base/RawEnum.hpp"

#include <array>
#include <functional>
#include <string_view>
#include <utility>

namespace orlune {

// Which kind of record a library item is. JSON form: the raw value.
enum class LibraryItemKind {
    dictation,
    note,
};

template <>
struct EnumTable<LibraryItemKind> {
    static constexpr std::array cases{
        std::pair{LibraryItemKind::dictation, std::string_view("dictation")},
        std::pair{LibraryItemKind::note, std::string_view("note")},
    };
};

} // namespace orlune

template <>
struct std::hash<orlune::LibraryItemKind> {
    std::size_t operator()(orlune::LibraryItemKind k) const noexcept {
        return std::hash<std::string_view>{}(orlune::rawValue(k));
    }
};
