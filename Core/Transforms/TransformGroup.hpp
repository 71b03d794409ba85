#pragma once

#include "Core/Transforms/TextTransform.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace orlune {

// One entry of the reshape menu; identified by its title.
struct TransformGroup {
    std::string title;
    // SF Symbol name of the entry.
    std::string symbol;
    // The transforms offered under the entry, in menu order; empty for the prompt entry.
    std::vector<TextTransform> variants;
    // Choosing the entry asks for an instruction, from which a custom transform is made.
    bool asksForPrompt = false;

    // The catalogue in menu order: Rewrite, LinkedIn post, Slack DM, Format, Diagram.
    static const std::vector<TransformGroup>& all();

    bool operator==(const TransformGroup&) const = default;
};

} // namespace orlune

template <>
struct std::hash<orlune::TransformGroup> {
    // All four fields.
    std::size_t operator()(const orlune::TransformGroup& group) const noexcept;
};
