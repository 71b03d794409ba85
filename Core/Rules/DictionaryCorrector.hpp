#pragma once

#include "Core/Records/CustomWord.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orlune::text {
class Regex;
}

namespace orlune {

// Writes the user's dictionary terms exactly as spelled: every whole-word occurrence of a
// term or of its sounds-like form, in any case and with any white space between its words,
// becomes the term. Longer spoken forms win over shorter ones, then earlier words. Immutable
// after construction; copies share the compiled expressions. Pure; may run on any thread.
class DictionaryCorrector {
public:
    struct Rule {
        // The term as written into the output.
        std::string canonical;
        std::shared_ptr<const text::Regex> regex;
    };

    struct Result {
        std::string text;
        // The terms that changed the text, each once, in the order first claimed.
        std::vector<std::string> applied;
        bool operator==(const Result&) const = default;
    };

    // Words with a blank term, and forms whose pattern does not compile, are dropped.
    explicit DictionaryCorrector(const std::vector<CustomWord>& words);

    // In priority order (first = highest).
    const std::vector<Rule>& rules() const { return rules_; }

    // The corrected text and the terms that changed it. All rules match the input text; a
    // match that overlaps an earlier claim is ignored.
    Result apply(std::string_view text) const;
    // The text part of apply().
    std::string correct(std::string_view text) const;

private:
    std::vector<Rule> rules_;
};

} // namespace orlune
