#pragma once

#include "Cleanup/Generative/RewriteGenerating.hpp"
#include "Cleanup/Refiner/RefinementStage.hpp"
#include "Cleanup/SystemModel/SystemLanguageModel.hpp"
#include "Core/Records/CleanupStageInfo.hpp"
#include "Core/Services/TextRefining.hpp"
#include "OrluneFeatures/Library/DictionaryViewModel.hpp"
#include "OrluneFeatures/Library/SnippetsViewModel.hpp"
#include "OrluneFeatures/Library/StyleViewModel.hpp"
#include "OrluneFeatures/Settings/SettingsViewModel.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orlune {

// What composing the transcript cleanup needs: the settings, the user's vocabulary and style,
// and the on-device generators, with the cleanup defaults written only against these. The
// workspace, the root application model and the cold note capture adopt it. Main thread only.
class CleanupComposing {
public:
    // Builds a new refiner on every call; callable from any thread.
    using RefinerFactory = std::function<std::shared_ptr<TextRefining>()>;

    virtual ~CleanupComposing() = default;

    virtual const SettingsViewModel& settings() const = 0;
    virtual std::shared_ptr<DictionaryViewModel> dictionary() const = 0;
    virtual std::shared_ptr<SnippetsViewModel> snippets() const = 0;
    virtual std::shared_ptr<StyleViewModel> style() const = 0;
    // Whether the system language model can be used on this machine.
    virtual bool systemModelAvailable() const = 0;
    // The on-device rewrite model's generator.
    virtual std::shared_ptr<RewriteGenerating> rewriteGenerator() const = 0;
    // The system language model to polish and reshape with; null for this platform's own,
    // which is never available.
    virtual std::shared_ptr<const SystemLanguageModel> systemLanguageModel() const {
        return nullptr;
    }

    // Polishing on device, the system model available and the AI-polish switch on (tested in
    // that order).
    bool usesSystemModelCleanup() const;
    // The settings' own answer: the local rewrite model serves on-device polishing.
    bool usesLocalRewriteModel() const;
    // One "llm" stage on the local rewrite model (the dictionary's terms preserved, the 3 s
    // polishing budget) when usesLocalRewriteModel(); none otherwise.
    std::vector<std::shared_ptr<RefinementStage>> localRewriteStages() const;
    // A snapshot of the snippets, the words, the system-model decision, the online stage and
    // the local stages, taken now; later changes do not reach the refiners it builds.
    RefinerFactory makeRefinerFactory() const;
    // A new refiner; by default the one makeRefinerFactory() builds.
    virtual std::shared_ptr<TextRefining> makeRefiner() const;

    // The sample transcript of the prompt preview.
    static constexpr const char* promptPreviewSample =
        "let's ship the new recording screen on thursday and loop in design";
    // For the cleanup transparency sheet: the engine that polishes now (the online provider,
    // "Apple Foundation Models", the rewrite model's name, or "Deterministic (on-device)"),
    // the prompt it would get for the sample, and one row per stage.
    std::string cleanupEngineLabel() const;
    std::string cleanupPromptPreview() const;
    std::vector<CleanupStageInfo> cleanupPipelineSummary() const;
    // The settings' one-line polishing status.
    std::string polishingStatus() const;
};

} // namespace orlune
