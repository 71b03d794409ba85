#pragma once

#include "Cleanup/Transforms/TextTransformer.hpp"
#include "Core/Async/Executor.hpp"
#include "Core/Services/ImageGenerating.hpp"
#include "OrluneFeatures/Reshape/TransformEngine.hpp"
#include "OrluneFeatures/Reshape/Transforming.hpp"
#include "OrluneFeatures/Workspace/CleanupComposing.hpp"

#include <memory>
#include <string_view>

namespace orlune {

// Which engines a reshape runs on, decided from what composes the cleanup. Main thread.
struct ReshapeEngines {
    ReshapeEngines() = delete;

    static constexpr std::string_view needsAIPolishMessage =
        "Reshaping needs AI polish. Turn on the on-device rewriter, or add a polishing API, in "
        "Settings > Polish & Style.";
    static constexpr std::string_view unfinishedProviderMessage =
        "Finish setting up your polishing API in Settings.";

    // The text engine of the current settings: on device, the system language model (when
    // used for cleanup) before the local rewrite model; online, the provider's reshape
    // generator, unless the provider needs a key and none is saved (a key lookup still running
    // is not held against it). Every engine carries the dictionary's current vocabulary and
    // the 45 s time limit.
    static TransformEngine<TextTransformer> textEngine(const CleanupComposing& composer);
    // The image settings' engine, unchanged.
    static TransformEngine<std::shared_ptr<ImageGenerating>>
    imageEngine(const CleanupComposing& composer);
    // "Add your <provider> key in Settings > Polish & Style to reshape text."
    static std::string missingKeyMessage(std::string_view providerName);
};

// A new runner whose engines are resolved from `composer` at every query and run; the runner
// keeps `composer` alive.
std::shared_ptr<Transforming> makeTransformRunner(std::shared_ptr<const CleanupComposing> composer,
                                                  Executor& main = Executor::main());

} // namespace orlune
