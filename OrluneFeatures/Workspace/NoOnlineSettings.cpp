#include "OrluneFeatures/Workspace/NoOnlineSettings.hpp"

#include <stdexcept>

namespace orlune {

namespace {

class NoCleanup final : public OnlineCleanupSettingsReading {
public:
    PolishingMode mode() const override { return PolishingMode::onDevice; }
    std::string providerDisplayName() const override {
        return std::string(displayName(provider()));
    }
    bool isReady() const override { return false; }
    Subscription observeChanges(std::function<void()>) const override { return {}; }
    PolishingProvider provider() const override { return PolishingProvider::openAI; }
    bool apiKeyConfigured() const override { return false; }
    bool isLoadingCredential() const override { return false; }
    std::shared_ptr<RewriteGenerating> makeTransformGenerator() const override { return nullptr; }
    std::shared_ptr<RefinementStage>
    makeRewriteStage(const std::vector<CustomWord>&) const override {
        return nullptr;
    }
};

Task<std::string> refuseKey() {
    throw std::runtime_error(NoOnlineSettings::kNoServiceReason);
    co_return std::string();
}

class NoTranscription final : public OnlineTranscriptionSettingsReading {
public:
    OnlineTranscriptionProvider provider() const override {
        return OnlineTranscriptionProvider::openAICompatible;
    }
    OnlineTranscriptionConfiguration configuration() const override {
        return {provider(), "", std::nullopt, std::nullopt, 120};
    }
    bool apiKeyConfigured() const override { return false; }
    std::string connectionStatusText() const override { return NoOnlineSettings::kNoServiceReason; }
    Task<std::string> apiKey(OnlineTranscriptionConfiguration) const override {
        return refuseKey();
    }
    std::shared_ptr<HTTPTransport> httpTransport() const override { return nullptr; }
    Subscription observeChanges(std::function<void()>) const override { return {}; }
};

class NoImages final : public ImageGenerationSettingsReading {
public:
    bool enabled() const override { return false; }
    std::string statusSummary() const override { return "Off"; }
    Subscription observeChanges(std::function<void()>) const override { return {}; }
    TransformEngine<std::shared_ptr<ImageGenerating>> makeGenerator() const override {
        return TransformEngine<std::shared_ptr<ImageGenerating>>::unavailable(
            TransformAvailability::needsImageProvider(NoOnlineSettings::kNoServiceReason));
    }
};

} // namespace

OrluneWorkspaceAdapters::OnlineSettings NoOnlineSettings::make() {
    OrluneWorkspaceAdapters::OnlineSettings settings;
    settings.cleanup = std::make_shared<NoCleanup>();
    settings.transcription = std::make_shared<NoTranscription>();
    settings.images = std::make_shared<NoImages>();
    return settings;
}

} // namespace orlune
