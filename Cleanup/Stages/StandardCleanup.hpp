#pragma once

#include "Cleanup/Refiner/RefinementStage.hpp"
#include "Cleanup/Refiner/StagedTextRefiner.hpp"
#include "Cleanup/SystemModel/SystemLanguageModel.hpp"
#include "Core/Records/CleanupStageInfo.hpp"
#include "Core/Records/CustomWord.hpp"
#include "Core/Records/Snippet.hpp"

#include <memory>
#include <string>
#include <vector>

namespace orlune {

// The cleanup pipeline every dictation goes through, and how it describes itself.
struct StandardCleanup {
    // The refiner that cleans every dictation: the ten rule stages (snippets, selfcorrect,
    // disfluency, phraserepeat, dictionary, dictionaryrepeat, entities, style, list,
    // whitespace), then `online` when given, else the system-model polish when
    // `foundationModels` is set, then `extraStages` in order. `systemModel` is the system
    // language model to polish with (this platform's unavailable model when null). Never fails.
    static StagedTextRefiner
    makeRefiner(const std::vector<Snippet>& snippets, const std::vector<CustomWord>& words,
                bool foundationModels, std::shared_ptr<RefinementStage> online,
                std::vector<std::shared_ptr<RefinementStage>> extraStages,
                std::shared_ptr<const SystemLanguageModel> systemModel = nullptr);

    // One row per stage, in pipeline order (always eleven rows). Pure.
    static std::vector<CleanupStageInfo> stageInfos(const std::vector<Snippet>& snippets,
                                                    const std::vector<CustomWord>& words,
                                                    bool foundationModels, bool mlxRewrite,
                                                    bool online, const std::string& mlxModelName,
                                                    const std::string& onlineProviderName);
};

} // namespace orlune
