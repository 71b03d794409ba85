#pragma once

#include "Core/Async/Task.hpp"

#include <memory>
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

// generator->generate(...) holding a strong reference for as long as the generation runs, so a
// race that leaves it running cannot outlive the generator.
inline Task<std::string> generateWith(std::shared_ptr<RewriteGenerating> generator,
                                      std::string system, std::string user,
                                      std::string rawFallback) {
    co_return co_await generator->generate(std::move(system), std::move(user),
                                           std::move(rawFallback));
}

} // namespace orlune
