#pragma once

#include "Models/Runtime/LocalLanguageModelRuntime.hpp"
#include "Models/Runtime/UnavailableRuntimeError.hpp"

#include <string_view>

namespace orlune {

// A local runtime that cannot run here (a machine or a test without llama.cpp): always
// unavailable, so nothing is downloaded for it and the settings show the model as unavailable.
// Stateless; any thread.
class UnavailableLocalLanguageModelRuntime final : public LocalLanguageModelRuntime {
public:
    // The reason given by availability() and by every load.
    static constexpr std::string_view reason =
        "This system has no runtime for on-device language models.";

    Availability availability() const override;
    // Throws UnavailableRuntimeError with `reason`.
    Task<std::shared_ptr<LocalModelContainer>> load(std::filesystem::path folder,
                                                    LoadProgress onProgress) override;
    // A stream that fails at once with UnavailableRuntimeError: no container can exist.
    Stream<std::string> generate(std::shared_ptr<LocalModelContainer> container, std::string prompt,
                                 LocalGenerationParameters parameters) override;
    void clearCache() override {}
};

} // namespace orlune
