#pragma once

#include "Core/Base/RawEnum.hpp"

#include <array>
#include <functional>
#include <string_view>
#include <utility>

namespace orlune {

// The user's choice between the polished text and the spoken words of a dictation.
enum class RewriteDecision {
    // The user kept the polished text.
    accepted,
    // The user went back to the spoken words.
    reverted,
};

template <>
struct EnumTable<RewriteDecision> {
    static constexpr std::array cases{
        std::pair{RewriteDecision::accepted, std::string_view("accepted")},
        std::pair{RewriteDecision::reverted, std::string_view("reverted")},
    };
};

} // namespace orlune

template <>
struct std::hash<orlune::RewriteDecision> {
    std::size_t operator()(orlune::RewriteDecision d) const noexcept {
        return std::hash<std::string_view>{}(orlune::rawValue(d));
    }
};
