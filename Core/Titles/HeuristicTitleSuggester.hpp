#pragma once

#include "Core/Services/TitleSuggesting.hpp"

#include <cstddef>

namespace orlune {

// Titles from the first meaningful words of the text (TitleGenerator, at most 6 words). A value
// without state; any thread.
class HeuristicTitleSuggester final : public TitleSuggesting {
public:
    static constexpr std::size_t kMaxWords = 6;

    Task<std::string> suggestTitle(std::string text) override;
};

} // namespace orlune
