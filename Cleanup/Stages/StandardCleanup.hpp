#pragma once

#include "Core/Records/CleanupStageInfo.hpp"
#include "Core/Records/CustomWord.hpp"
#include "Core/Records/Snippet.hpp"

#include <string>
#include <vector>

namespace orlune {

// The cleanup pipeline every dictation goes through, and how it describes itself.
struct StandardCleanup {
    // One row per stage, in pipeline order (always eleven rows). Pure.
    static std::vector<CleanupStageInfo> stageInfos(const std::vector<Snippet>& snippets,
                                                    const std::vector<CustomWord>& words,
                                                    bool foundationModels, bool mlxRewrite,
                                                    bool online, const std::string& mlxModelName,
                                                    const std::string& onlineProviderName);
};

} // namespace orlune
