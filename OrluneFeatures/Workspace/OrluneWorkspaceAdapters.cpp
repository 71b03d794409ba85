#include "OrluneFeatures/Workspace/OrluneWorkspaceAdapters.hpp"

#include "OrluneFeatures/Workspace/RewriteModelLifecycle.hpp"
#include "OrluneSpeech/Engines/InstalledMemory.hpp"
#include "OrluneSpeech/Engines/SpeechEngineFactory.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModel.hpp"
#include "OrluneSpeech/Streaming/StreamingSpeechModelFiles.hpp"
#include "OrluneSpeech/Streaming/UnavailableStreamingRecognizerKit.hpp"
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
    // The runtime the workspace will use: without a kit of the host's, this system's, which has
    // none.
    std::shared_ptr<const StreamingRecognizerKit> kit = platform.streamingKit;
    if (!kit) {
        kit = std::make_shared<UnavailableStreamingRecognizerKit>();
    }
    const SpeechEngineFactory probes(
        SpeechEngineFactory::Environment::withMemory(memory, runtime, kit), {});
    availability = [memory, probes](SpeechEngineKind kind) {
        return EngineAvailability::make(
            kind, [&probes](SpeechEngineKind each) { return probes.isSupported(each); },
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
