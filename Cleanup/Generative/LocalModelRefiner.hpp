#pragma once

#include "Cleanup/Generative/RewriteGenerating.hpp"
#include "Cleanup/Prompts/CleanupPromptBuilder.hpp"
#include "Cleanup/Refiner/RefinementStage.hpp"
#include "Core/Base/Duration.hpp"

#include <memory>

namespace orlune {

// The generative cleanup stage on the local rewrite model. It asks for the sentinel output mode;
// the generator unwraps the markers, so plain text arrives here. Failures are PolishExecutionError.
// Immutable; may be shared.
class LocalModelRefiner final : public RefinementStage {
public:
    LocalModelRefiner(std::shared_ptr<RewriteGenerating> generator, CleanupPromptBuilder builder,
                      Duration timeout);

    // "llm".
    std::string name() const override { return name_; }
    // Always present (onDeviceModel), so the refiner treats the stage as generative.
    std::optional<PolishEngine> polishEngine() const override { return polishEngine_; }
    // A blank text comes back unchanged without calling the generator; otherwise the trimmed
    // answer. Throws PolishExecutionError (failed, timedOut, emptyResponse) or Cancelled when the
    // caller is cancelled.
    Task<std::string> apply(std::string text, StylePreset style) override;

    const CleanupPromptBuilder& builder() const { return builder_; }
    Duration timeout() const { return timeout_; }

private:
    std::string name_ = "llm";
    PolishEngine polishEngine_ = PolishEngine::onDeviceModel;
    std::shared_ptr<RewriteGenerating> generator_;
    CleanupPromptBuilder builder_;
    Duration timeout_;
};

} // namespace orlune
