#pragma once

#include "Core/Json/Json.hpp"
#include "Core/Transforms/DiagramStyle.hpp"
#include "Core/Transforms/TextLayout.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace orlune {

// A requested reshape of a finished text. Its JSON form is an exchange format (it travels in the
// keyboard voice envelope): one member named after the case, holding an object with the payload.
class TextTransform {
public:
    // Rewrite by the user's own instruction.
    struct Custom {
        std::string prompt;
        bool operator==(const Custom&) const = default;
    };
    struct LinkedInPost {
        bool operator==(const LinkedInPost&) const = default;
    };
    struct SlackMessage {
        bool operator==(const SlackMessage&) const = default;
    };
    // Cases in declaration order: custom, linkedInPost, slackMessage, layout, diagram.
    using Value = std::variant<Custom, LinkedInPost, SlackMessage, TextLayout, DiagramStyle>;

    // What running the transform produces, and so which engine runs it.
    enum class Output { text, image };

    // The most user-perceived characters a custom prompt may have.
    static constexpr std::size_t maxPromptLength = 500;

    static TextTransform custom(std::string prompt) {
        return TextTransform(Custom{std::move(prompt)});
    }
    static TextTransform linkedInPost() { return TextTransform(LinkedInPost{}); }
    static TextTransform slackMessage() { return TextTransform(SlackMessage{}); }
    static TextTransform layout(TextLayout layout) { return TextTransform(layout); }
    static TextTransform diagram(DiagramStyle style) { return TextTransform(style); }

    const Value& value() const { return value_; }
    // The case number: custom 0, linkedInPost 1, slackMessage 2, layout 3, diagram 4.
    std::size_t caseIndex() const { return value_.index(); }

    // The menu title ("Rewrite" for every custom prompt).
    std::string_view title() const;
    // The SF Symbol name shown beside the title.
    std::string_view symbolName() const;
    // `image` for a diagram, `text` otherwise.
    Output output() const;
    // Every case but custom is valid; a custom prompt is valid when, trimmed, it is not empty and
    // has at most maxPromptLength user-perceived characters.
    bool isValid() const;

    bool operator==(const TextTransform&) const = default;

    Json toJson() const;
    // Of the five case names exactly one member must be present (other names are ignored);
    // otherwise JsonDecodingError "Invalid number of keys found, expected one.".
    static TextTransform fromJson(const Json& json);

private:
    explicit TextTransform(Value value)
        : value_(std::move(value)) {}
    Value value_;
};

} // namespace orlune

template <>
struct std::hash<orlune::TextTransform> {
    // The case number, then the prompt or the payload's raw value.
    std::size_t operator()(const orlune::TextTransform& transform) const noexcept;
};
