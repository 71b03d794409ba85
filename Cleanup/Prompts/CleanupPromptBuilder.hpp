#pragma once

#include "Core/Records/CustomWord.hpp"
#include "Core/Styles/StylePreset.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orlune {

// Writes the texts the generative cleanup sends to a language model, in three output modes
// (plain text, a JSON object, or sentinel-wrapped text), and the read-only preview of them. A
// value; every operation is pure and never fails.
class CleanupPromptBuilder {
public:
    // At most this many preserved terms are named in a system prompt.
    static constexpr std::size_t maxPromptTerms = 40;

    // No preserved terms.
    CleanupPromptBuilder() = default;
    // The words' terms, trimmed, blank ones left out; order and duplicates kept.
    explicit CleanupPromptBuilder(const std::vector<CustomWord>& words);

    // Dictionary terms whose spelling the rewrite must keep, in the user's order.
    const std::vector<std::string>& preservedTerms() const { return preservedTerms_; }

    // System prompt asking for the corrected text alone.
    std::string instructions(const StylePreset& style) const;
    // System prompt asking for {"text": …, "changed": …}.
    std::string onlineInstructions(const StylePreset& style) const;
    // System prompt asking for "<<<CLEAN>>>text<<<END>>>".
    std::string localModelInstructions(const StylePreset& style) const;

    // User prompt of the plain and JSON modes; the transcript is embedded as it is.
    static std::string prompt(std::string_view transcript);
    // User prompt of the sentinel mode, with two worked examples.
    static std::string localModelPrompt(std::string_view transcript);

    // Which polish would run: `online` wins over `localModelRewrite`; with neither, the plain
    // mode.
    struct PreviewRoute {
        bool online = false;
        bool localModelRewrite = false;
    };
    // The system and user prompts of the mode that would run, separated by a "user turn" line.
    std::string transparencyPreview(const StylePreset& style, std::string_view sample,
                                    PreviewRoute route) const;

    bool operator==(const CleanupPromptBuilder&) const = default;

private:
    std::string systemPrompt(const StylePreset& style, std::string_view modeLine) const;

    std::vector<std::string> preservedTerms_;
};

} // namespace orlune
