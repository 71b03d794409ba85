#include "OrluneFeatures/Workspace/OrluneWorkspaceAdapters.hpp"

#include "OrluneFeatures/Workspace/RewriteModelLifecycle.hpp"
#include "OrluneSpeech/Engines/InstalledMemory.hpp"
#include "OrluneSpeech/Engines/SpeechEngineFactory.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModel.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelFiles.hpp"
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
    const std::uint64_t memory = platform.installedMemory();
    const std::shared_ptr<const SystemSpeechRuntime> runtime = platform.systemSpeech;
    const SpeechEngineFactory probes(
        {[memory] { return memory; }, [runtime] { return !runtime->unavailableReason(); }}, {});
    preferredSpeechEngine = probes.defaultEngineKind();
    availability = [memory, runtime](SpeechEngineKind kind) {
        const SpeechEngineFactory machine(
            {[memory] { return memory; }, [runtime] { return !runtime->unavailableReason(); }}, {});
        return EngineAvailability::make(
            kind, [&machine](SpeechEngineKind each) { return machine.isSupported(each); },
            [](SpeechEngineKind each) {
                const auto model = streamingSpeechModel(each);
                return model && StreamingSpeechModelFiles::shared().isDownloaded(*model);
            },
            [memory](SpeechEngineKind each) {
                const auto model = streamingSpeechModel(each);
                return model ? unsupportedReason(*model, memory) : std::string();
            });
    };
}

} // namespace orlune
