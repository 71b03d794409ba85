#pragma once

#include "Cleanup/Generative/RewriteGenerating.hpp"
#include "Models/Manager/RewriteModelManager.hpp"

#include <memory>
#include <string>
#include <string_view>

namespace orlune {

// The on-device rewrite generator: asks the model the manager has loaded for a rewrite through
// one chat turn of the local runtime, reads the streamed answer until the sentinel's end
// marker, and returns the resolved text. The application composes it with maxTokens 1024,
// temperature 0.2 and topP 0.85. A value; any number of calls may run at once, each with its
// own chat turn on the shared model.
class LocalRewriteGenerator final : public RewriteGenerating {
public:
    // The largest output-token budget of a rewrite.
    static constexpr int tokenCeiling = 4096;

    // `maxTokens` is the floor of the output-token budget.
    LocalRewriteGenerator(std::shared_ptr<RewriteModelManager> manager, int maxTokens,
                          float temperature, float topP);

    // The rewrite of `rawFallback` (the text the system and user texts are about: it sizes the
    // budget and is what an unusable answer falls back to). Throws
    // PolishExecutionError::unavailable "The on-device rewrite model is not loaded." without
    // touching the runtime when no model is loaded, the stream's error unchanged, or Cancelled;
    // the runtime's cache is cleared after every generation, however it ends. An unload during
    // the call does not end it: the call holds the model until it returns.
    Task<std::string> generate(std::string system, std::string user,
                               std::string rawFallback) override;

    // The single user turn: the system text, a blank line and the user text, followed by
    // " /no_think" for a model whose catalogue entry asks for it (a repository outside the
    // catalogue counts as the first entry). Pure.
    static std::string prompt(std::string_view system, std::string_view user,
                              std::string_view repoID);

    const std::shared_ptr<RewriteModelManager>& manager() const { return manager_; }
    int maxTokens() const { return maxTokens_; }
    float temperature() const { return temperature_; }
    float topP() const { return topP_; }

private:
    static Task<std::string> run(std::shared_ptr<RewriteModelManager> manager, int maxTokens,
                                 float temperature, float topP, std::string system,
                                 std::string user, std::string rawFallback);

    std::shared_ptr<RewriteModelManager> manager_;
    int maxTokens_;
    float temperature_;
    float topP_;
};

} // namespace orlune
