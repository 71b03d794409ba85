#include "OrluneFeatures/Workspace/CleanupComposing.hpp"

#include "Cleanup/Generative/LocalModelRefiner.hpp"
#include "Cleanup/Prompts/CleanupPromptBuilder.hpp"
#include "Cleanup/RewriteModels/RewriteLatencyBudget.hpp"
#include "Cleanup/RewriteModels/RewriteModel.hpp"
#include "Cleanup/Stages/StandardCleanup.hpp"

#include <utility>

namespace orlune {

bool CleanupComposing::usesSystemModelCleanup() const {
    return settings().onlineCleanup()->mode() == PolishingMode::onDevice &&
           systemModelAvailable() && settings().systemModelCleanup();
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
    const bool systemModelPolish = usesSystemModelCleanup();
    std::shared_ptr<RefinementStage> online = settings().onlineCleanup()->makeRewriteStage(words);
    std::vector<std::shared_ptr<RefinementStage>> local = localRewriteStages();
    std::shared_ptr<const SystemLanguageModel> systemModel = systemLanguageModel();
    return [snippetList = std::move(snippetList), words = std::move(words), systemModelPolish,
            online = std::move(online), local = std::move(local),
            systemModel = std::move(systemModel)]() -> std::shared_ptr<TextRefining> {
        return std::make_shared<StagedTextRefiner>(
            StandardCleanup::makeRefiner(snippetList, words,
                                         {.systemModelPolish = systemModelPolish,
                                          .online = online,
                                          .extraStages = local,
                                          .systemModel = systemModel}));
    };
}

std::shared_ptr<TextRefining> CleanupComposing::makeRefiner() const {
    return makeRefinerFactory()();
}

std::string CleanupComposing::cleanupEngineLabel() const {
    if (settings().onlineCleanup()->mode() == PolishingMode::online) {
        return settings().polishingEngineName();
    }
    if (usesSystemModelCleanup()) {
        return "Apple Foundation Models";
    }
    if (usesLocalRewriteModel()) {
        return RewriteModel::displayNameFor(settings().rewriteModelRepoID());
    }
    return "Deterministic (on-device)";
}

std::string CleanupComposing::cleanupPromptPreview() const {
    const CleanupPromptBuilder builder(dictionary()->words());
    const StylePreset active = style()->active();
    return builder.transparencyPreview(
        active, promptPreviewSample,
        {.online = settings().onlineCleanup()->mode() == PolishingMode::online,
         .localModelRewrite = settings().usesLocalRewriteModel()});
}

std::vector<CleanupStageInfo> CleanupComposing::cleanupPipelineSummary() const {
    const std::vector<Snippet> snippetList = snippets()->snippets();
    const std::vector<CustomWord> words = dictionary()->words();
    StandardCleanup::StageInfoOptions options;
    options.systemModelPolish = usesSystemModelCleanup();
    options.localModelRewrite = usesLocalRewriteModel();
    options.onlinePolish = settings().onlineCleanup()->mode() == PolishingMode::online;
    options.localModelName = RewriteModel::displayNameFor(settings().rewriteModelRepoID());
    options.onlineProviderName = std::string(displayName(settings().onlineCleanup()->provider()));
    return StandardCleanup::stageInfos(snippetList, words, options);
}

std::string CleanupComposing::polishingStatus() const {
    return settings().polishingStatus();
}

} // namespace orlune
