#pragma once

#include "Core/Styles/StylePreset.hpp"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// The deterministic gate a generative rewrite must pass before it replaces the text it was made
// from. Pure, never failing, any thread.
struct RewriteCandidateValidator {
    RewriteCandidateValidator() = delete;

    // Accept, or reject with one of five user-readable sentences.
    class Decision {
    public:
        static Decision accept() { return Decision(true, {}); }
        static Decision reject(std::string reason) { return Decision(false, std::move(reason)); }

        bool isAccept() const { return accepted_; }
        // Why the candidate was rejected; empty for accept.
        const std::string& reason() const { return reason_; }

        bool operator==(const Decision&) const = default;

    private:
        Decision(bool accepted, std::string reason)
            : accepted_(accepted)
            , reason_(std::move(reason)) {}
        bool accepted_;
        std::string reason_;
    };

    // Whether `candidate` may replace `source`; of the style only its id is read.
    static Decision validate(std::string_view candidate, std::string_view source,
                             const StylePreset& style);

    // The lower-cased tokens of `text` that hold a number, an "@" or start with a web scheme.
    static std::set<std::string> protectedTokens(std::string_view text);
    // True when a protected token of `source` is not a substring of the lower-cased candidate.
    static bool droppedProtectedToken(std::string_view source, std::string_view candidate);
    // The lower-cased runs of letters, numbers and straight apostrophes, in order.
    static std::vector<std::string> words(std::string_view text);
    // The length of the longest common subsequence of two word lists.
    static std::size_t commonWordCount(const std::vector<std::string>& first,
                                       const std::vector<std::string>& second);
    // Whether a lower-cased word cannot end a complete clause ("and", "the", "to", …; 26 words).
    static bool isDanglingWord(std::string_view lowercasedWord);
};

} // namespace orlune
