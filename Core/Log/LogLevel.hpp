#pragma once

#include "Core/Base/RawEnum.hpp"

#include <string_view>

namespace orlune {

// The levels the Parts log at, kept apart in every sink. journald priorities: debug 7, info 6,
// notice 5, error 3, fault 2.
enum class LogLevel { debug, info, notice, error, fault };

template <>
struct EnumTable<LogLevel> {
    static constexpr std::array cases{
        std::pair{LogLevel::debug, std::string_view("debug")},
        std::pair{LogLevel::info, std::string_view("info")},
        std::pair{LogLevel::notice, std::string_view("notice")},
        std::pair{LogLevel::error, std::string_view("error")},
        std::pair{LogLevel::fault, std::string_view("fault")},
    };
};

} // namespace orlune
