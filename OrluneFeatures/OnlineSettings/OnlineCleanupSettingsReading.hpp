#pragma once

#include "Cleanup/Generative/RewriteGenerating.hpp"
#include "Cleanup/Providers/PolishingProvider.hpp"
#include "Cleanup/Refiner/RefinementStage.hpp"
#include "Core/Async/Subscription.hpp"
#include "Core/Records/CustomWord.hpp"
#include "Core/Transcription/PolishingMode.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orlune {

// What the settings model, the cleanup composition and the reshape runner read of the online
// polishing settings. Main thread.
class OnlineCleanupSettingsReading {
public:
    virtual ~OnlineCleanupSettingsReading() = default;

    virtual PolishingMode mode() const = 0;
    // The chosen polishing provider's display name ("Anthropic", "llama.cpp", ...).
    virtual std::string providerDisplayName() const = 0;
    // Mode online, a valid configuration, and a saved key or a local provider that needs none.
    virtual bool isReady() const = 0;
    // Calls `observer` after any change of what the members of this interface answer.
    virtual Subscription observeChanges(std::function<void()> observer) const = 0;

    virtual PolishingProvider provider() const = 0;
    // A key is saved for the current configuration.
    virtual bool apiKeyConfigured() const = 0;
    // The lookup of the saved key is still running.
    virtual bool isLoadingCredential() const = 0;
    // The reshape generator over the current configuration (the key read on each request, a
    // 45 s limit, at most 4,096 output tokens, asking for a structured answer); null unless the
    // mode is online, and null for a provider that needs a key while none is stored. Never
    // fails.
    virtual std::shared_ptr<RewriteGenerating> makeTransformGenerator() const = 0;
    // The online polishing stage of the staged refiner, keeping the dictionary's `terms` in the
    // rewrite; null under the same rules as makeTransformGenerator.
    virtual std::shared_ptr<RefinementStage>
    makeRewriteStage(const std::vector<CustomWord>& terms) const = 0;
};

} // namespace orlune
