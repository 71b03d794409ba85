#pragma once

#include "Cleanup/Generative/RewriteGenerating.hpp"
#include "Cleanup/Prompts/CleanupPromptBuilder.hpp"
#include "Cleanup/Refiner/RefinementStage.hpp"
#include "Core/Base/Duration.hpp"

#include <memory>

namespace orlune {

// The generative cleanup stage on an online chat-completion provider. It asks for the JSON output
// mode; reading that JSON is the generator's business, so plain text arrives here. Failures are
// OnlinePolishError. Immutable; may be shared.
class OnlineRefiner final : public RefinementStage {
public:
    OnlineRefiner(std::shared_ptr<RewriteGenerating> generator, CleanupPromptBuilder builder,
                  Duration timeout, PolishEngine engine);

    // "llm".
    std::string name() const override { return name_; }
    // Always present (the provider's engine), so the refiner treats the stage as generative.
    std::optional<PolishEngine> polishEngine() const override { return polishEngine_; }
    // A blank text comes back unchanged without calling the generator; otherwise the trimmed
    // answer. Throws OnlinePolishError (requestFailed, timedOut, emptyResponse) or Cancelled when
    // the caller is cancelled.
    Task<std::string> apply(std::string text, StylePreset style) override;

    const CleanupPromptBuilder& builder() const { return builder_; }
    Duration timeout() const { return timeout_; }

private:
    std::string name_ = "llm";
    PolishEngine polishEngine_;
    std::shared_ptr<RewriteGenerating> generator_;
    CleanupPromptBuilder builder_;
    Duration timeout_;
};

} // namespace orlune
