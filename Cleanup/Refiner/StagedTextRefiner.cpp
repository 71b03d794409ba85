#include "Cleanup/Refiner/StagedTextRefiner.hpp"

#include "Cleanup/Rewrite/RewriteCandidateValidator.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Errors/ErrorDescription.hpp"
#include "Core/Log/OrluneLog.hpp"
#include "Core/Text/Normalization.hpp"

#include <exception>
#include <optional>

namespace orlune {

namespace {

std::string quoted(const std::string& reason) {
    std::string result = "\"";
    for (const char c : reason) {
        if (c == '"' || c == '\\') {
            result.push_back('\\');
        }
        result.push_back(c);
    }
    result.push_back('"');
    return result;
}

std::string describe(const PolishOutcome& outcome) {
    switch (outcome.kind()) {
    case PolishOutcome::Kind::rejected:
        return "rejected(" + quoted(outcome.reason()) + ")";
    case PolishOutcome::Kind::failed:
        return "failed(" + quoted(outcome.reason()) + ")";
    case PolishOutcome::Kind::changed:
        return "changed";
    case PolishOutcome::Kind::unchanged:
        return "unchanged";
    }
    return {};
}

void logClosingLine(const std::optional<PolishReport>& report,
                    const std::vector<RefinedText::Stage>& applied) {
    if (report) {
        OrluneLog::cleanup().notice("polish: " + std::string(displayName(report->engine)) +
                                    " \u2192 " + describe(report->outcome));
        return;
    }
    std::string stages;
    for (const RefinedText::Stage& entry : applied) {
        stages.append(stages.empty() ? "" : ", ").append(entry.text());
    }
    OrluneLog::cleanup().notice("polish: no generative engine ran; stages: " +
                                (stages.empty() ? std::string("none") : stages));
}

Task<RefinedText> runStages(std::vector<std::shared_ptr<RefinementStage>> stages, std::string text,
                            StylePreset style) {
    std::string current = std::move(text);
    std::vector<RefinedText::Stage> applied;
    std::optional<PolishReport> report;
    for (const std::shared_ptr<RefinementStage>& stage : stages) {
        std::optional<std::string> produced;
        std::string runName;
        std::exception_ptr error;
        try {
            RefinementStage::NamedText named = co_await stage->applyNamed(current, style);
            produced.emplace(std::move(named.text));
            runName = std::move(named.name);
        } catch (...) {
            error = std::current_exception();
        }

        if (error) {
            if (isCancellation(error) || isCancelled()) {
                throw Cancelled();
            }
            applied.emplace_back(stage->name(), true);
            if (const std::optional<PolishEngine> engine = stage->polishEngine()) {
                report = PolishReport{*engine, PolishOutcome::failed(userFacingDescription(error))};
            }
            OrluneLog::cleanup().error("cleanup '" + stage->name() +
                                       "' failed: " + errorDescription(error));
            continue;
        }

        const bool same = text::canonicallyEqual(*produced, current);
        if (const std::optional<PolishEngine> engine = stage->polishEngine()) {
            if (same) {
                report = PolishReport{*engine, PolishOutcome::unchanged()};
            } else {
                const RewriteCandidateValidator::Decision decision =
                    RewriteCandidateValidator::validate(*produced, current, style);
                if (!decision.isAccept()) {
                    // An answer cut short by the caller's cancellation is not the model's fault.
                    if (isCancelled()) {
                        throw Cancelled();
                    }
                    report = PolishReport{*engine, PolishOutcome::rejected(decision.reason())};
                    OrluneLog::cleanup().error("cleanup '" + runName +
                                               "' rejected: " + decision.reason());
                    continue;
                }
                report = PolishReport{*engine, PolishOutcome::changed()};
            }
        }
        if (!same) {
            applied.push_back(runName);
            current = std::move(*produced);
        }
    }
    logClosingLine(report, applied);
    co_return RefinedText{std::move(current), std::move(applied), std::move(report)};
}

} // namespace

StagedTextRefiner::StagedTextRefiner(std::vector<std::shared_ptr<RefinementStage>> stages)
    : stages_(std::move(stages)) {}

Task<RefinedText> StagedTextRefiner::refine(std::string text, StylePreset style) {
    return runStages(stages_, std::move(text), std::move(style));
}

} // namespace orlune
