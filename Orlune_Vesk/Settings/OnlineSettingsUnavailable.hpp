#pragma once

#include "OrluneFeatures/OnlineSettings/ImageGenerationSettingsReading.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineCleanupSettingsReading.hpp"
#include "OrluneFeatures/OnlineSettings/OnlineTranscriptionSettingsReading.hpp"

#include <stdexcept>

namespace orlune {

// The online cleanup, transcription and image settings as this build of the application has
// them: not set up (the settings objects that store providers and keys come with the settings
// window), so everything polishes and transcribes on the device and no key is ever read.
struct OnlineCleanupUnavailable final : OnlineCleanupSettingsReading {
    PolishingMode mode() const override { return PolishingMode::onDevice; }
    std::string providerDisplayName() const override { return "Azure OpenAI"; }
    bool isReady() const override { return false; }
    Subscription observeChanges(std::function<void()>) const override { return {}; }
    PolishingProvider provider() const override { return PolishingProvider::azureOpenAI; }
    bool apiKeyConfigured() const override { return false; }
    bool isLoadingCredential() const override { return false; }
    std::shared_ptr<RewriteGenerating> makeTransformGenerator() const override { return nullptr; }
    std::shared_ptr<RefinementStage> makeRewriteStage() const override { return nullptr; }
};

struct OnlineTranscriptionUnavailable final : OnlineTranscriptionSettingsReading {
    OnlineTranscriptionProvider provider() const override {
        return OnlineTranscriptionProvider::openAICompatible;
    }
    OnlineTranscriptionConfiguration configuration() const override {
        return OnlineTranscriptionConfiguration(OnlineTranscriptionProvider::openAICompatible, "",
                                                std::nullopt, std::nullopt, 120);
    }
    bool apiKeyConfigured() const override { return false; }
    std::string connectionStatusText() const override { return "Add an API key"; }
    Task<std::string> apiKey(OnlineTranscriptionConfiguration) const override { return noKey(); }
    std::shared_ptr<HTTPTransport> httpTransport() const override { return nullptr; }
    Subscription observeChanges(std::function<void()>) const override { return {}; }

private:
    static Task<std::string> noKey() {
        throw std::runtime_error("no online transcription key is set up");
        co_return std::string();
    }
};

struct ImageGenerationUnavailable final : ImageGenerationSettingsReading {
    bool enabled() const override { return false; }
    std::string statusSummary() const override { return "Off"; }
    Subscription observeChanges(std::function<void()>) const override { return {}; }
    TransformEngine<std::shared_ptr<ImageGenerating>> makeGenerator() const override {
        return TransformEngine<std::shared_ptr<ImageGenerating>>::unavailable(
            TransformAvailability::needsImageProvider(
                "Turn on Images for diagrams in Settings > Polish & Style."));
    }
};

} // namespace orlune
