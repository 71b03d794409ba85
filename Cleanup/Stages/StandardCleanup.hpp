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
    // What follows the rule stages.
    struct RefinerOptions {
        // The system-model polish, when no online stage is given.
        bool systemModelPolish = false;
        // The online polish stage; none when null.
        std::shared_ptr<RefinementStage> online;
        // Stages appended last, in order.
        std::vector<std::shared_ptr<RefinementStage>> extraStages;
        // The system language model to polish with; this platform's unavailable model when null.
        std::shared_ptr<const SystemLanguageModel> systemModel;
    };

    // The refiner that cleans every dictation: the ten rule stages (snippets, selfcorrect,
    // disfluency, phraserepeat, dictionary, dictionaryrepeat, entities, style, list,
    // whitespace), then `online` when given, else the system-model polish when
    // `systemModelPolish` is set, then `extraStages` in order. Never fails.
    static StagedTextRefiner makeRefiner(const std::vector<Snippet>& snippets,
                                         const std::vector<CustomWord>& words,
                                         RefinerOptions options);
    // The rule stages alone.
    static StagedTextRefiner makeRefiner(const std::vector<Snippet>& snippets,
                                         const std::vector<CustomWord>& words);

    // Which polish the last row describes: online wins, then the system model, then the local
    // model's rewrite; with none, the polish row is inactive.
    struct StageInfoOptions {
        bool systemModelPolish = false;
        bool localModelRewrite = false;
        bool onlinePolish = false;
        std::string localModelName;
        std::string onlineProviderName;
    };

    // One row per stage, in pipeline order (always eleven rows). Pure.
    static std::vector<CleanupStageInfo> stageInfos(const std::vector<Snippet>& snippets,
                                                    const std::vector<CustomWord>& words,
                                                    const StageInfoOptions& options);
};

} // namespace orlune
