#pragma once

#include "Core/Records/PolishReport.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orlune {

// The result of one cleanup run. `RefinedText{text}` is a run in which nothing was done.
struct RefinedText {
    // One stage that ran: the name it reported and whether it failed. The failure is a field of
    // its own: a name can hold the user's words (the dictionary stage's names the words it
    // applied), which may end like anything, ": failed" included.
    struct Stage {
        Stage(std::string stageName, bool stageFailed = false)
            : name(std::move(stageName))
            , failed(stageFailed) {}
        Stage(const char* stageName)
            : Stage(std::string(stageName)) {}

        std::string name;
        bool failed = false;

        // The entry as text: the name, or the name followed by ": failed".
        std::string text() const { return failed ? name + ": failed" : name; }
        bool operator==(const Stage&) const = default;
    };

    // The final text.
    std::string text;
    // One entry per stage that changed the text or failed, in order; the dictionary stage's
    // entry contains "» applied:".
    std::vector<Stage> appliedStages = {};
    // Present only when a generative stage took part.
    std::optional<PolishReport> polishReport = std::nullopt;

    // One line describing what the cleanup did ("Cleaned on-device · 2 fixes · …",
    // "Polished with Ollama · text changed", …). Pure.
    std::string summary() const;
    // The system language model ran and changed the text.
    bool polishedByAppleIntelligence() const;
    // Every entry's text, in order.
    std::vector<std::string> appliedStageTexts() const;

    bool operator==(const RefinedText&) const = default;
};

} // namespace orlune
