#pragma once

#include "Cleanup/Generative/RewriteGenerating.hpp"
#include "Cleanup/SystemModel/SystemLanguageModel.hpp"

#include <memory>

namespace orlune {

// A RewriteGenerating on the system language model, for reshapes: plain text, temperature
// 0.5, an output budget sized from the raw text. Immutable; each call opens its own session.
class SystemModelGenerator final : public RewriteGenerating {
public:
    explicit SystemModelGenerator(std::shared_ptr<const SystemLanguageModel> model);

    // Throws PolishExecutionError::unavailable before opening a session when the model is not
    // usable; otherwise whatever the model's answer throws.
    Task<std::string> generate(std::string system, std::string user,
                               std::string rawFallback) override;

    // The output-token budget for a raw text of `characters` characters.
    static int responseTokenLimit(std::size_t characters);

private:
    std::shared_ptr<const SystemLanguageModel> model_;
};

} // namespace orlune
