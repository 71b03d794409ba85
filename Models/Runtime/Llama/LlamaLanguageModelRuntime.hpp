#pragma once

#include "Core/Async/Executor.hpp"
#include "Models/Runtime/Llama/LlamaLibrary.hpp"
#include "Models/Runtime/LocalLanguageModelRuntime.hpp"

#include <atomic>
#include <memory>
#include <string>

namespace orlune {

// The local runtime on llama.cpp: loads the GGUF file of a model folder (read into memory, not
// mapped, so a file changed under it cannot fault the process; on the processor only) and runs
// chat turns on it. Loads and generations run on `workers`, never on the caller's thread; a
// generation occupies one worker until it ends. The process holds at most one model: a load
// waits (cancellably) until the previous model is let go by everyone. Callers hand it folders
// whose files passed their pinned size and digest check (the manager's ModelFolderVerifier):
// the library aborts the process on some malformed files. Thread-safe.
class LlamaLanguageModelRuntime final : public LocalLanguageModelRuntime {
public:
    struct Options {
        // Threads of one generation; 0: half the processor's (one a core), at most 4.
        int threads = 0;
    };

    // `opened` is LlamaLibrary::shared() in the application; without a library the runtime is
    // unavailable with its reason. `workers` must outlive the runtime and every generation.
    LlamaLanguageModelRuntime(LlamaLibrary::Opened opened, Executor& workers, Options options);
    LlamaLanguageModelRuntime(LlamaLibrary::Opened opened, Executor& workers)
        : LlamaLanguageModelRuntime(std::move(opened), workers, Options{}) {}

    Availability availability() const override;
    // Throws UnavailableRuntimeError without a library, LlamaRuntimeError for a missing,
    // incomplete, foreign or unloadable file (texts the manager repairs by a download), or
    // Cancelled (also while waiting for the previous model to be let go). Progress comes from
    // the loading worker.
    Task<std::shared_ptr<LocalModelContainer>> load(std::filesystem::path folder,
                                                    LoadProgress onProgress) override;
    // See LlamaGeneration. A container of another runtime fails the stream.
    Stream<std::string> generate(std::shared_ptr<LocalModelContainer> container, std::string prompt,
                                 LocalGenerationParameters parameters) override;
    // Nothing is kept between generations: each frees its own context.
    void clearCache() override {}

    // Tokens decoded by this runtime's generations so far (after their prompts).
    long decodedTokens() const { return decodedTokens_->load(); }

private:
    static Task<std::shared_ptr<LocalModelContainer>>
    loadOn(std::shared_ptr<const LlamaLibrary> library, Executor& workers,
           std::filesystem::path folder, LoadProgress onProgress);

    LlamaLibrary::Opened opened_;
    Executor& workers_;
    int threads_;
    std::shared_ptr<std::atomic<long>> decodedTokens_ = std::make_shared<std::atomic<long>>(0);
};

} // namespace orlune
