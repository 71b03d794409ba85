/*
 * Turns a cleanup result into user-facing text. summary() branches on polishReport: without one
 * the line is built from the stage list, with one the engine's name and outcome alone decide it
 * and the stages go unmentioned.
 */
#include "Core/Records/RefinedText.hpp"

#include "Core/Text/NumberFormat.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace orlune {

namespace {

constexpr std::string_view kSeparator = " \u00B7 ";
constexpr std::string_view kAppliedMarker = "\u00BB applied:";

std::string ruleBasedSummary(const std::vector<RefinedText::Stage>& stages) {
    // Failed stages sit in the same list but do not count as fixes, so a list holding only
    // failures reads as "no changes".
    const auto ran = std::count_if(stages.begin(), stages.end(),
                                   [](const RefinedText::Stage& s) { return !s.failed; });
    if (ran == 0) {
        return "Checked on-device \u00B7 no changes";
    }
    std::string detail;
    for (const auto& stage : stages) {
        const std::string entry = stage.text();
        if (entry.find(kAppliedMarker) != std::string::npos) {
            // The separator goes before the first listed entry and a comma before later ones. Two
            // plain stages and one dictionary stage give "3 fixes", the separator, then the
            // dictionary entry alone.
            detail += detail.empty() ? kSeparator : std::string_view(", ");
            detail += entry;
        }
    }
    std::string out = "Cleaned on-device \u00B7 ";
    out += text::formatInteger(static_cast<std::int64_t>(ran));
    out += ran == 1 ? " fix" : " fixes";
    out += detail;
    return out;
}

} // namespace

std::string RefinedText::summary() const {
    if (!polishReport) {
        return ruleBasedSummary(appliedStages);
    }
    // Copied into a string because displayName returns a view, which operator+ would not join to
    // the literals below.
    const std::string name(displayName(polishReport->engine));
    switch (polishReport->outcome.kind()) {
    case PolishOutcome::Kind::changed:
        return "Polished with " + name + " \u00B7 text changed";
    case PolishOutcome::Kind::unchanged:
        return "Checked with " + name + " \u00B7 no rewrite needed";
    case PolishOutcome::Kind::rejected:
        return name + " rewrite rejected \u00B7 kept safer on-device cleanup";
    case PolishOutcome::Kind::failed:
        return name + " unavailable \u00B7 kept on-device cleanup";
    }
    return {};
}

std::vector<std::string> RefinedText::appliedStageTexts() const {
    std::vector<std::string> out;
    out.reserve(appliedStages.size());
    for (const Stage& stage : appliedStages) {
        out.push_back(stage.text());
    }
    return out;
}

bool RefinedText::polishedByAppleIntelligence() const {
    // The optional is tested first, so the two dereferences after it run only when a report
    // exists.
    return polishReport && polishReport->engine == PolishEngine::appleIntelligence &&
           polishReport->outcome.kind() == PolishOutcome::Kind::changed;
}

} // namespace orlune
