#pragma once

#include <optional>
#include <string>

namespace orlune {

// One choice of a single-choice list, as the interface kit's picker shows it. A value.
struct ExclusiveChoiceOption {
    std::string id;
    std::string title;
    std::string subtitle;
    std::optional<std::string> badge;
    bool isEnabled = true;
    std::optional<std::string> disabledReason;

    bool operator==(const ExclusiveChoiceOption&) const = default;
};

} // namespace orlune
