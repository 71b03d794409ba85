#include "OrluneFeatures/Reshape/ReshapeEngines.hpp"

#include "Cleanup/Providers/PolishingProvider.hpp"
#include "Cleanup/SystemModel/SystemModelGenerator.hpp"
#include "Cleanup/SystemModel/UnavailableSystemLanguageModel.hpp"
#include "OrluneFeatures/Reshape/TransformRunner.hpp"

#include <string>
#include <utility>

namespace orlune {

namespace {

TransformEngine<TextTransformer> readyWith(std::shared_ptr<RewriteGenerating> generator,
                                           std::vector<std::string> vocabulary) {
    return TransformEngine<TextTransformer>::ready(TextTransformer(
        std::move(generator), std::move(vocabulary), TextTransformer::defaultTimeout));
}

TransformEngine<TextTransformer> needsTextEngine(std::string message) {
    return TransformEngine<TextTransformer>::unavailable(
        TransformAvailability::needsTextEngine(std::move(message)));
}

} // namespace

std::string ReshapeEngines::missingKeyMessage(std::string_view providerName) {
    std::string message = "Add your ";
    message += providerName;
    message += " key in Settings > Polish & Style ";
    message += "to reshape text.";
    return message;
}

TransformEngine<TextTransformer> ReshapeEngines::textEngine(const CleanupComposing& composer) {
    std::vector<std::string> vocabulary = composer.dictionary()->cachedVocabularyTerms();
    const OnlineCleanupSettingsReading& online = *composer.settings().onlineCleanup();
    if (online.mode() != PolishingMode::online) {
        if (composer.usesSystemModelCleanup()) {
            std::shared_ptr<const SystemLanguageModel> model = composer.systemLanguageModel();
            if (!model) {
                model = std::make_shared<UnavailableSystemLanguageModel>();
            }
            return readyWith(std::make_shared<SystemModelGenerator>(std::move(model)),
                             std::move(vocabulary));
        }
        if (composer.usesLocalRewriteModel()) {
            return readyWith(composer.rewriteGenerator(), std::move(vocabulary));
        }
        return needsTextEngine(std::string(needsAIPolishMessage));
    }
    const PolishingProvider provider = online.provider();
    if (requiresAPIKey(provider) && !online.apiKeyConfigured() && !online.isLoadingCredential()) {
        return needsTextEngine(missingKeyMessage(displayName(provider)));
    }
    std::shared_ptr<RewriteGenerating> generator = online.makeTransformGenerator();
    if (!generator) {
        return needsTextEngine(std::string(unfinishedProviderMessage));
    }
    return readyWith(std::move(generator), std::move(vocabulary));
}

TransformEngine<std::shared_ptr<ImageGenerating>>
ReshapeEngines::imageEngine(const CleanupComposing& composer) {
    return composer.settings().images()->makeGenerator();
}

std::shared_ptr<Transforming> makeTransformRunner(std::shared_ptr<const CleanupComposing> composer,
                                                  Executor& main) {
    return std::make_shared<TransformRunner>(
        [composer] { return ReshapeEngines::textEngine(*composer); },
        [composer] { return ReshapeEngines::imageEngine(*composer); }, main);
}

} // namespace orlune
