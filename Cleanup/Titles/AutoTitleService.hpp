#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Services/TitleSuggesting.hpp"

#include <memory>
#include <string>

namespace orlune {

// Picks the title source for a finished dictation or note: nothing when automatic titles are
// off, else the AI suggester when there is one, else the heuristic one. Immutable; any task.
class AutoTitleService {
public:
    AutoTitleService(bool enabled, std::shared_ptr<TitleSuggesting> ai,
                     std::shared_ptr<TitleSuggesting> heuristic);

    // Never fails. Empty when disabled, without asking anyone; an empty AI title is returned
    // as it is.
    Task<std::string> suggestTitle(std::string text) const;

    bool enabled() const { return enabled_; }

private:
    bool enabled_;
    std::shared_ptr<TitleSuggesting> ai_;
    std::shared_ptr<TitleSuggesting> heuristic_;
};

} // namespace orlune
