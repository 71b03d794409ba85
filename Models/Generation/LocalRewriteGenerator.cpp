#include "Models/Generation/LocalRewriteGenerator.hpp"

#include "Cleanup/Rewrite/PolishExecutionError.hpp"
#include "Cleanup/Rewrite/RewriteSentinel.hpp"
#include "Cleanup/RewriteModels/RewriteModel.hpp"
#include "Cleanup/RewriteModels/RewriteTokenBudget.hpp"
#include "Core/Async/Cancellation.hpp"
#include "Core/Text/Graphemes.hpp"

namespace orlune {

LocalRewriteGenerator::LocalRewriteGenerator(std::shared_ptr<RewriteModelManager> manager,
                                             int maxTokens, float temperature, float topP)
    : manager_(std::move(manager))
    , maxTokens_(maxTokens)
    , temperature_(temperature)
    , topP_(topP) {}

Task<std::string> LocalRewriteGenerator::generate(std::string system, std::string user,
                                                  std::string rawFallback) {
    return run(manager_, maxTokens_, temperature_, topP_, std::move(system), std::move(user),
               std::move(rawFallback));
}

std::string LocalRewriteGenerator::prompt(std::string_view system, std::string_view user,
                                          std::string_view repoID) {
    std::string text = std::string(system) + "\n\n" + std::string(user);
    if (RewriteModel::option(repoID).usesNoThinkSuffix) {
        text += " /no_think";
    }
    return text;
}

Task<std::string> LocalRewriteGenerator::run(std::shared_ptr<RewriteModelManager> manager,
                                             int maxTokens, float temperature, float topP,
                                             std::string system, std::string user,
                                             std::string rawFallback) {
    // Held for the whole call, so an unload meanwhile does not take the model away from it.
    const RewriteModelManager::Container container = co_await manager->loadedContainer();
    if (!container) {
        throw PolishExecutionError::unavailable("The on-device rewrite model is not loaded.");
    }
    const int budget =
        RewriteTokenBudget::cap(text::graphemeCount(rawFallback), maxTokens, tokenCeiling);
    const LocalGenerationParameters parameters{budget, temperature, topP};

    const std::shared_ptr<LocalLanguageModelRuntime> runtime = manager->runtime();
    std::string answer;
    int pieces = 0;
    bool cancelled = false;
    std::exception_ptr failure;
    try {
        // Leaving this block stops the stream, which ends the generation at once.
        Stream<std::string> stream =
            runtime->generate(container, prompt(system, user, manager->modelRepoID()), parameters);
        bool complete = false;
        while (auto piece = co_await stream.next()) {
            answer += *piece;
            ++pieces;
            if (RewriteSentinel::isComplete(answer)) {
                complete = true;
                break;
            }
            if (isCancelled()) {
                break;
            }
        }
        // A cancelled read also ends the stream: that is no answer.
        cancelled = !complete && isCancelled();
    } catch (...) {
        failure = std::current_exception();
    }
    runtime->clearCache();
    if (failure) {
        std::rethrow_exception(failure);
    }
    if (cancelled) {
        throw Cancelled();
    }
    co_return RewriteSentinel::resolve(answer, pieces >= budget, rawFallback);
}

} // namespace orlune
