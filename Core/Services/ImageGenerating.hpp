#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Transforms/GeneratedImage.hpp"

#include <string>

namespace orlune {

// Makes an image from a text prompt.
class ImageGenerating {
public:
    virtual ~ImageGenerating() = default;

    // Throws the provider's error (with a user-facing text) on failure.
    virtual Task<GeneratedImage> generateImage(std::string prompt) = 0;
};

} // namespace orlune
