#pragma once

#include "Core/Async/Task.hpp"

#include <string>

namespace orlune {

// A text-generating model client: the system language model, an online chat-completion
// provider or the local rewrite model. Implementations may be called from any task at once.
class RewriteGenerating {
public:
    virtual ~RewriteGenerating() = default;

    // The generated text for the system and user texts. `rawFallback` is the text the request
    // is about: a client may size its answer from it or return it when the model reports that
    // nothing needed changing. Throws on failure, Cancelled when the caller is cancelled.
    virtual Task<std::string> generate(std::string system, std::string user,
                                       std::string rawFallback) = 0;
};

} // namespace orlune
