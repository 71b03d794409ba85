#pragma once

#include "Core/Records/PolishReport.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orlune {

// The result of one cleanup run. `RefinedText{text}` is a run in which nothing was done.
struct RefinedText {
    // The final text.
    std::string text;
    // One entry per stage that ran, in order: the stage's name, or "<name>: failed"; the
    // dictionary stage's entry contains "» applied:".
    std::vector<std::string> appliedStages = {};
    // Present only when a generative stage took part.
    std::optional<PolishReport> polishReport = std::nullopt;

    // One line describing what the cleanup did ("Cleaned on-device · 2 fixes · …",
    // "Polished with Ollama · text changed", …). Pure.
    std::string summary() const;
    // The system language model ran and changed the text.
    bool polishedByAppleIntelligence() const;

    bool operator==(const RefinedText&) const = default;
};

} // namespace orlune
