#pragma once

#include "Core/Async/Task.hpp"

#include <string>

namespace orlune {

// Suggests a title for a dictation or note. Never fails.
class TitleSuggesting {
public:
    virtual ~TitleSuggesting() = default;

    // The title; empty when none can be made.
    virtual Task<std::string> suggestTitle(std::string text) = 0;
};

} // namespace orlune
