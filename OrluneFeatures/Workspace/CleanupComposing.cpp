#include "OrluneFeatures/Workspace/CleanupComposing.hpp"

#include "Cleanup/Generative/LocalModelRefiner.hpp"
#include "Cleanup/Prompts/CleanupPromptBuilder.hpp"
#include "Cleanup/RewriteModels/RewriteLatencyBudget.hpp"
#include "Cleanup/Stages/StandardCleanup.hpp"

#include <utility>

namespace orlune {

bool CleanupComposing::usesFoundationModelsCleanup() const {
    return settings().onlineCleanup()->mode() == PolishingMode::onDevice &&
           foundationModelsAvailable() && settings().foundationModelsCleanup();
}

bool CleanupComposing::usesLocalRewriteModel() const {
    return settings().usesLocalRewriteModel();
}

std::vector<std::shared_ptr<RefinementStage>> CleanupComposing::localRewriteStages() const {
    if (!usesLocalRewriteModel()) {
        return {};
    }
    return {std::make_shared<LocalModelRefiner>(rewriteGenerator(),
                                                CleanupPromptBuilder(dictionary()->words()),
                                                RewriteLatencyBudget::aiRewrite)};
}

CleanupComposing::RefinerFactory CleanupComposing::makeRefinerFactory() const {
    std::vector<Snippet> snippetList = snippets()->snippets();
    std::vector<CustomWord> words = dictionary()->words();
    const bool foundationModels = usesFoundationModelsCleanup();
    std::shared_ptr<RefinementStage> online = settings().onlineCleanup()->makeRewriteStage(words);
    std::vector<std::shared_ptr<RefinementStage>> local = localRewriteStages();
    std::shared_ptr<const SystemLanguageModel> systemModel = systemLanguageModel();
    return [snippetList = std::move(snippetList), words = std::move(words), foundationModels,
            online = std::move(online), local = std::move(local),
            systemModel = std::move(systemModel)]() -> std::shared_ptr<TextRefining> {
        return std::make_shared<StagedTextRefiner>(StandardCleanup::makeRefiner(
            snippetList, words, foundationModels, online, local, systemModel));
    };
}

std::shared_ptr<TextRefining> CleanupComposing::makeRefiner() const {
    return makeRefinerFactory()();
}

} // namespace orlune
