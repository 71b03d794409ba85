#include "Cleanup/Refiner/StagedTextRefiner.hpp"

namespace orlune {

namespace {

Task<RefinedText> runStages(std::vector<std::shared_ptr<RefinementStage>> stages, std::string text,
                            StylePreset style) {
    std::string current = std::move(text);
    for (const auto& stage : stages) {
        current = co_await stage->apply(current, style);
    }
    co_return RefinedText{current};
}

} // namespace

StagedTextRefiner::StagedTextRefiner(std::vector<std::shared_ptr<RefinementStage>> stages)
    : stages_(std::move(stages)) {}

Task<RefinedText> StagedTextRefiner::refine(std::string text, StylePreset style) {
    return runStages(stages_, std::move(text), std::move(style));
}

} // namespace orlune
