#pragma once

#include "Cleanup/Transforms/TextTransformer.hpp"
#include "Core/Async/Executor.hpp"
#include "Core/Services/ImageGenerating.hpp"
#include "OrluneFeatures/Reshape/TransformEngine.hpp"
#include "OrluneFeatures/Reshape/Transforming.hpp"

#include <functional>
#include <memory>

namespace orlune {

// The reshape engine behind every reshape surface: a diagram goes to the image engine, every
// other transform to the text engine. Both are resolved anew, on the main thread, at every
// query and every run, so a change of the settings takes effect at the next one; a running
// transform keeps the engine it started with. Keeps no state of its own; adds no time limit,
// retry or log.
class TransformRunner final : public Transforming {
public:
    using TextEngine = std::function<TransformEngine<TextTransformer>()>;
    using ImageEngine = std::function<TransformEngine<std::shared_ptr<ImageGenerating>>()>;

    // `main` is where the engines are resolved; it must outlive the runner's runs.
    TransformRunner(TextEngine textEngine, ImageEngine imageEngine,
                    Executor& main = Executor::main());

    TransformAvailability availability(const TextTransform& transform) const override;
    // Moves to the main thread first. A diagram of a blank text throws invalidRequest before
    // any engine is resolved; an engine that is not ready throws unavailable with its hint;
    // the engines' errors pass through unchanged.
    Task<TransformResult> transform(TextTransform transform, std::string text) override;

private:
    static Task<TransformResult> run(TextEngine textEngine, ImageEngine imageEngine, Executor* main,
                                     TextTransform transform, std::string text);

    TextEngine textEngine_;
    ImageEngine imageEngine_;
    Executor* main_;
};

} // namespace orlune
