#pragma once

#include "Core/Async/Stream.hpp"
#include "Core/Async/Task.hpp"
#include "Models/Runtime/LocalGenerationParameters.hpp"
#include "Models/Runtime/LocalModelContainer.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace orlune {

// A runtime that runs small language models on this machine: it loads a model folder (the
// files of a model-hub repository) and streams the answer of a chat turn. The rewrite-model
// manager and the on-device generator use it and nothing else of a runtime. Implementations
// are thread-safe; any number of generations may run at once on one container.
class LocalLanguageModelRuntime {
public:
    // Whether models can be loaded here; `reason` says why not, in words the user can read.
    struct Availability {
        bool available = false;
        std::string reason;

        static Availability ready() { return {true, {}}; }
        static Availability unavailable(std::string why) { return {false, std::move(why)}; }
        bool operator==(const Availability&) const = default;
    };

    // A fraction completed, 0...1.
    using LoadProgress = std::function<void(double fraction)>;

    virtual ~LocalLanguageModelRuntime() = default;

    // Cheap; asked before any download or load.
    virtual Availability availability() const = 0;

    // Loads the model in `folder`, reporting progress (from any thread) while it reads the
    // weights. Throws an error whose description says what failed; one that names a missing or
    // damaged file as such (see RewriteModelDiagnostics) lets the manager repair the folder.
    // Throws Cancelled when the caller is cancelled. Unloading is dropping the container.
    virtual Task<std::shared_ptr<LocalModelContainer>> load(std::filesystem::path folder,
                                                            LoadProgress onProgress) = 0;

    // One chat turn on `container`, without instructions: `prompt` is the only, user, turn.
    // The answer arrives piece by piece; the stream ends with the answer or fails with the
    // runtime's error. Stopping the stream (destroying it, or cancelling the task reading it)
    // cancels the generation, which then stops producing.
    virtual Stream<std::string> generate(std::shared_ptr<LocalModelContainer> container,
                                         std::string prompt,
                                         LocalGenerationParameters parameters) = 0;

    // Returns the memory the runtime keeps cached between generations. The generator calls it
    // after every generation, however it ended. Any thread.
    virtual void clearCache() = 0;
};

} // namespace orlune
