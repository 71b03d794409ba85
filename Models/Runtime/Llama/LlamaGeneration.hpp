#pragma once

#include "Core/Async/Continuation.hpp"
#include "Models/Runtime/Llama/LlamaModelContainer.hpp"
#include "Models/Runtime/LocalGenerationParameters.hpp"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace orlune {

// One chat turn on a loaded model, run to its end on the calling (worker) thread: the prompt
// formatted as the only, user, turn with the model's chat template, decoded in batches no
// larger than the context's batch, then one token at a time, each piece handed to `out` as it
// comes, until an end-of-generation token, the token budget, a full context, or `stop`. `stop`
// is read between tokens and by the library's abort callback inside a decode, so setting it
// ends the generation within a token. The stream is finished (or failed with
// LlamaRuntimeError) in every case. Its own context, freed at the end: nothing is kept between
// generations.
struct LlamaGeneration {
    LlamaGeneration() = delete;

    struct Setup {
        std::shared_ptr<const LlamaModelContainer> model;
        std::string prompt;
        LocalGenerationParameters parameters;
        int threads = 4;
        // Counted for every token decoded after the prompt (the benchmark's and tests' view).
        std::shared_ptr<std::atomic<long>> decodedTokens;
    };

    static void run(const Setup& setup, const Continuation<std::string>& out,
                    const std::atomic<bool>& stop);

    // The length of the longest prefix of `bytes` that does not end inside a UTF-8 sequence:
    // a token may end half-way through a character, which the next one completes.
    static std::size_t completeUtf8Prefix(std::string_view bytes);
};

} // namespace orlune
