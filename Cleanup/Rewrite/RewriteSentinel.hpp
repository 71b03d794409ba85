#pragma once

#include <string>
#include <string_view>

namespace orlune {

// The sentinel answer format "<<<CLEAN>>>" + text + "<<<END>>>" of the on-device rewrite
// model: completeness while streaming, extraction, and rejection of echoed instructions.
// Pure, never failing, any thread.
struct RewriteSentinel {
    RewriteSentinel() = delete;

    static constexpr std::string_view begin = "<<<CLEAN>>>";
    static constexpr std::string_view end = "<<<END>>>";

    // What an answer holds.
    class Outcome {
    public:
        enum class Kind {
            // Both markers in order; the text between them, untrimmed.
            clean,
            // No complete pair and the token limit was not hit: the text after the first
            // opening marker, or the whole answer.
            degraded,
            // No complete pair and the token limit was hit.
            truncated,
        };
        static Outcome clean(std::string text) { return {Kind::clean, std::move(text)}; }
        static Outcome degraded(std::string text) { return {Kind::degraded, std::move(text)}; }
        static Outcome truncated() { return {Kind::truncated, {}}; }

        Kind kind() const { return kind_; }
        // The payload of `clean` and `degraded`; empty for `truncated`.
        const std::string& text() const { return text_; }

        bool operator==(const Outcome&) const = default;

    private:
        Outcome(Kind kind, std::string text)
            : kind_(kind)
            , text_(std::move(text)) {}
        Kind kind_;
        std::string text_;
    };

    // True once the output holds the closing marker.
    static bool isComplete(std::string_view output);
    // `hitTokenCap`: the generation produced as many tokens as it was allowed.
    static Outcome parse(std::string_view output, bool hitTokenCap);
    // The final text of an answer; `rawFallback` (the stage input) when nothing usable remains.
    static std::string resolve(std::string_view output, bool hitTokenCap,
                               std::string_view rawFallback);
    // False for blank text, a "{…}" template, or text echoing the markers or the instructions.
    static bool isUsable(std::string_view candidate);
};

} // namespace orlune
