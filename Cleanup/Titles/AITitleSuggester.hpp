#pragma once

#include "Cleanup/Generative/RewriteGenerating.hpp"
#include "Core/Base/Duration.hpp"
#include "Core/Services/TitleSuggesting.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace orlune {

// Titles written by a language model within a time limit, falling back to the heuristic title
// on any failure, time-out, cancellation or unusable answer. Immutable; any task.
class AITitleSuggester final : public TitleSuggesting {
public:
    AITitleSuggester(std::shared_ptr<RewriteGenerating> generator, Duration timeout,
                     std::size_t maxWords);

    // Never fails. A blank text gives the empty title without asking the model.
    Task<std::string> suggestTitle(std::string text) override;

    // The system text sent with every request (five fixed lines).
    static const std::string& instructions();
    // The user text for a dictated text.
    static std::string userText(std::string_view text);
    // The first non-empty line of a model answer, its words stripped of surrounding punctuation
    // and symbols, at most `maxWords` of them. Empty when no word remains.
    static std::string cleanAnswer(std::string_view answer, std::size_t maxWords);

    Duration timeout() const { return timeout_; }
    std::size_t maxWords() const { return maxWords_; }

private:
    std::shared_ptr<RewriteGenerating> generator_;
    Duration timeout_;
    std::size_t maxWords_;
};

} // namespace orlune
