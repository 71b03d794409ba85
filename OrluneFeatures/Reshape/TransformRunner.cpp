#include "OrluneFeatures/Reshape/TransformRunner.hpp"

#include "Core/Async/SwitchTo.hpp"
#include "Core/Text/Trimming.hpp"
#include "Core/Transforms/TransformError.hpp"
#include "Core/Transforms/TransformPrompt.hpp"

#include <utility>

namespace orlune {

TransformRunner::TransformRunner(TextEngine textEngine, ImageEngine imageEngine, Executor& main)
    : textEngine_(std::move(textEngine))
    , imageEngine_(std::move(imageEngine))
    , main_(&main) {}

TransformAvailability TransformRunner::availability(const TextTransform& transform) const {
    if (transform.output() == TextTransform::Output::image) {
        return imageEngine_().availability();
    }
    return textEngine_().availability();
}

Task<TransformResult> TransformRunner::transform(TextTransform transform, std::string text) {
    return run(textEngine_, imageEngine_, main_, std::move(transform), std::move(text));
}

Task<TransformResult> TransformRunner::run(TextEngine textEngine, ImageEngine imageEngine,
                                           Executor* main, TextTransform transform,
                                           std::string text) {
    co_await switchTo(*main);
    if (const std::optional<DiagramStyle> style = transform.diagramStyle()) {
        const std::string source = text::trimmed(text);
        if (source.empty()) {
            throw TransformError::invalidRequest();
        }
        TransformEngine<std::shared_ptr<ImageGenerating>> engine = imageEngine();
        if (!engine.isReady()) {
            throw TransformError::unavailable(engine.availability());
        }
        const std::shared_ptr<ImageGenerating> generator = *engine.engine();
        Task<GeneratedImage> image =
            generator->generateImage(TransformPrompt::imagePrompt(*style, source));
        GeneratedImage generated = co_await std::move(image);
        co_return TransformResult::image(std::move(generated));
    }
    TransformEngine<TextTransformer> engine = textEngine();
    if (!engine.isReady()) {
        throw TransformError::unavailable(engine.availability());
    }
    const TextTransformer transformer = *engine.engine();
    Task<std::string> reshape = transformer.run(std::move(transform), std::move(text));
    std::string reshaped = co_await std::move(reshape);
    co_return TransformResult::text(std::move(reshaped));
}

} // namespace orlune
