#include "OrluneFeatures/Workspace/LocalRewriteModelAdapters.hpp"

#include "Core/Net/NetworkMonitorReachability.hpp"
#include "Core/Net/RetryPolicy.hpp"
#include "Models/Cache/ModelCacheLayout.hpp"
#include "Models/Download/ModelHubDownloader.hpp"
#include "Models/Generation/LocalRewriteGenerator.hpp"
#include "Models/Manager/RewriteModelManager.hpp"
#include "Models/Runtime/Llama/LlamaLanguageModelRuntime.hpp"
#include "OrluneFeatures/Workspace/RewriteModelLifecycle.hpp"

#include <stdexcept>
#include <utility>

namespace orlune {

OrluneWorkspaceAdapters::MakeRewrite LocalRewriteModelAdapters::makeRewrite(Parts parts) {
    if (parts.main == nullptr || parts.workers == nullptr) {
        throw std::invalid_argument("LocalRewriteModelAdapters needs its executors");
    }
    if (!parts.runtime) {
        parts.runtime = defaultRuntime(*parts.workers);
    }
    return [parts](std::shared_ptr<SettingsViewModel> settings, bool systemModelAvailable) {
        const ModelCacheLayout layout = ModelCacheLayout::standard();
        auto downloader = std::make_shared<ModelHubDownloader>(layout);
        Executor* workers = parts.workers;
        RewriteModelLifecycle::Environment environment;
        environment.supported = parts.runtime->availability().available;
        environment.systemModelAvailable = systemModelAvailable;
        environment.inspectCache = [layout, workers](std::string repoID,
                                                     std::optional<ModelCacheHealth> known) {
            return RewriteModelManager::inspectCache(layout, std::move(repoID), known, *workers);
        };
        std::shared_ptr<ReachabilityObserving> reachability =
            parts.makeReachability ? parts.makeReachability()
                                   : std::make_shared<NetworkMonitorReachability>();
        auto runner = std::make_shared<DurableProvisionRunner>(
            std::move(reachability), RetryPolicy::modelProvisioning(), *parts.main);
        RewriteModelManager::Options options;
        options.downloadConsented = true;
        auto runtime = parts.runtime;
        return std::make_shared<RewriteModelLifecycle>(
            std::move(settings),
            [runtime, downloader, workers, options](const std::string& repoID) {
                return std::make_shared<RewriteModelManager>(repoID, runtime, downloader, *workers,
                                                             options);
            },
            std::move(environment), parts.background, std::move(runner), *parts.main, workers);
    };
}

std::shared_ptr<LocalLanguageModelRuntime>
LocalRewriteModelAdapters::defaultRuntime(Executor& workers) {
    return std::make_shared<LlamaLanguageModelRuntime>(LlamaLibrary::shared(), workers);
}

OrluneWorkspaceAdapters::RewriteGeneratorFor LocalRewriteModelAdapters::rewriteGenerator() {
    return [](const std::shared_ptr<RewriteModelPreparing>& preparer)
               -> std::shared_ptr<RewriteGenerating> {
        auto manager = std::dynamic_pointer_cast<RewriteModelManager>(preparer);
        if (!manager) {
            return nullptr;
        }
        return std::make_shared<LocalRewriteGenerator>(std::move(manager), kMaxTokens, kTemperature,
                                                       kTopP);
    };
}

} // namespace orlune
