#pragma once

#include "Core/Async/Executor.hpp"
#include "Core/Services/ReachabilityObserving.hpp"
#include "Models/Runtime/LocalLanguageModelRuntime.hpp"
#include "OrluneFeatures/Workspace/BackgroundActivity.hpp"
#include "OrluneFeatures/Workspace/OrluneWorkspaceAdapters.hpp"

#include <functional>
#include <memory>

namespace orlune {

// The rewrite-model factories of the workspace adapters over this system's model manager: a
// RewriteModelManager per repository id (the model cache under the user's cache folder, the
// model hub over https), a lifecycle with a provisioning runner of the model policy, and the
// on-device generator (at most 1024 new tokens, temperature 0.2, top-p 0.85).
struct LocalRewriteModelAdapters {
    struct Parts {
        // Required: the lifecycle's executor and the managers' worker.
        Executor* main = nullptr;
        Executor* workers = nullptr;
        // This system's runtime (defaultRuntime) when null.
        std::shared_ptr<LocalLanguageModelRuntime> runtime;
        BackgroundActivity background = BackgroundActivity::none();
        // The runner's network observer; the GIO network monitor when empty.
        std::function<std::shared_ptr<ReachabilityObserving>()> makeReachability;
    };

    static constexpr int kMaxTokens = 1024;
    static constexpr float kTemperature = 0.2F;
    static constexpr float kTopP = 0.85F;

    LocalRewriteModelAdapters() = delete;

    // The lifecycle is the only gate of downloads (consent and metered network, see
    // RewriteModelLifecycle): its managers download whenever it lets a preparation download.
    // Without a runtime the machine counts as unsupported, so nothing is ever downloaded.
    static OrluneWorkspaceAdapters::MakeRewrite makeRewrite(Parts parts);
    // The generator on a manager made by makeRewrite; another preparer gets none.
    static OrluneWorkspaceAdapters::RewriteGeneratorFor rewriteGenerator();
    // llama.cpp from the bundled folder (LlamaLibrary::shared), its loads and generations on
    // `workers`; unavailable with the library's reason when it is not installed.
    static std::shared_ptr<LocalLanguageModelRuntime> defaultRuntime(Executor& workers);
};

} // namespace orlune
