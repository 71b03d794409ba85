#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Transforms/TextTransform.hpp"
#include "Core/Transforms/TransformAvailability.hpp"
#include "Core/Transforms/TransformResult.hpp"

#include <string>

namespace orlune {

// Decides which engine would run a reshape, says whether it is ready, and runs it.
// Reference-only: held by std::shared_ptr.
class Transforming {
public:
    virtual ~Transforming() = default;

    // Ready, or what the user has to set up first. Main thread.
    virtual TransformAvailability availability(const TextTransform& transform) const = 0;
    // The reshaped text or the generated image. Throws TransformError (unavailable with the
    // setup hint, invalidRequest, ...), the engine's own errors, and Cancelled.
    virtual Task<TransformResult> transform(TextTransform transform, std::string text) = 0;
};

} // namespace orlune
