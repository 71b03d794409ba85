#pragma once

#include <filesystem>

namespace orlune {

// A model loaded by a LocalLanguageModelRuntime, ready to generate. Shared: the manager holds it
// while the model is loaded and every running generation holds it until it ends. The model is
// unloaded when the last holder lets go. Thread-safe.
class LocalModelContainer {
public:
    virtual ~LocalModelContainer() = default;

    // The folder the model was loaded from.
    virtual const std::filesystem::path& folder() const = 0;
};

} // namespace orlune
