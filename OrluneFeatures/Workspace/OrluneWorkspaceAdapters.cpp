#include "OrluneFeatures/Workspace/OrluneWorkspaceAdapters.hpp"

#include "OrluneFeatures/Workspace/RewriteModelLifecycle.hpp"
#include "OrluneSpeech/Engines/InstalledMemory.hpp"
#include "OrluneSpeech/System/PocketSphinxRuntime.hpp"

#include <utility>

namespace orlune {

OrluneWorkspaceAdapters::OrluneWorkspaceAdapters(MakeOnlineSettings makeOnlineSettings,
                                                 MakeAccountService makeAccountService,
                                                 MakeRewrite makeRewrite,
                                                 RewriteGeneratorFor rewriteGenerator,
                                                 FakeFallback fakeFallback, Platform parts)
    : platform(std::move(parts))
    , makeOnlineSettings_(std::move(makeOnlineSettings))
    , makeAccountService_(std::move(makeAccountService))
    , makeRewrite_(std::move(makeRewrite))
    , rewriteGenerator_(std::move(rewriteGenerator))
    , fakeFallback_(std::move(fakeFallback)) {
    if (!platform.installedMemory) {
        platform.installedMemory = [] { return InstalledMemory::bytes(); };
    }
    if (!platform.systemSpeech) {
        platform.systemSpeech = std::make_shared<PocketSphinxRuntime>();
    }
}

} // namespace orlune
