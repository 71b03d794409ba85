#pragma once

#include "Core/Json/Json.hpp"
#include "Core/Transforms/DiagramStyle.hpp"
#include "Core/Transforms/TextLayout.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// A requested reshape of a finished text. Its JSON form is an exchange format (it travels in the
// keyboard voice envelope): one member named after the case, holding an object with the payload.
class TextTransform {
public:
    // Cases in declaration order; the number of a case (custom 0 ... diagram 4) feeds the hash.
    enum class Kind { custom, linkedInPost, slackMessage, layout, diagram };

    // What running the transform produces, and so which engine runs it.
    enum class Output { text, image };

    // The most user-perceived characters a custom prompt may have.
    static constexpr std::size_t maxPromptLength = 500;

    // Rewrite by the user's own instruction.
    static TextTransform custom(std::string prompt) {
        TextTransform t(Kind::custom);
        t.prompt_ = std::move(prompt);
        return t;
    }
    static TextTransform linkedInPost() { return TextTransform(Kind::linkedInPost); }
    static TextTransform slackMessage() { return TextTransform(Kind::slackMessage); }
    static TextTransform layout(TextLayout layout) {
        TextTransform t(Kind::layout);
        t.layout_ = layout;
        return t;
    }
    static TextTransform diagram(DiagramStyle style) {
        TextTransform t(Kind::diagram);
        t.style_ = style;
        return t;
    }

    Kind kind() const { return kind_; }
    // The custom prompt as given; empty for the other cases.
    const std::string& prompt() const { return prompt_; }
    // The layout of a `layout` transform; absent otherwise.
    std::optional<TextLayout> layoutValue() const {
        return kind_ == Kind::layout ? std::optional(layout_) : std::nullopt;
    }
    // The style of a `diagram` transform; absent otherwise.
    std::optional<DiagramStyle> diagramStyle() const {
        return kind_ == Kind::diagram ? std::optional(style_) : std::nullopt;
    }

    // The menu title ("Rewrite" for every custom prompt).
    std::string_view title() const;
    // The SF Symbol name shown beside the title.
    std::string_view symbolName() const;
    // `image` for a diagram, `text` otherwise.
    Output output() const { return kind_ == Kind::diagram ? Output::image : Output::text; }
    // Every case but custom is valid; a custom prompt is valid when, trimmed, it is not empty and
    // has at most maxPromptLength user-perceived characters.
    bool isValid() const;

    // Same case and equal payloads (the payloads of other cases stay at their defaults).
    bool operator==(const TextTransform&) const = default;

    Json toJson() const;
    // Of the five case names exactly one member must be present (other names are ignored);
    // otherwise JsonDecodingError "Invalid number of keys found, expected one.".
    static TextTransform fromJson(const Json& json);

private:
    explicit TextTransform(Kind kind)
        : kind_(kind) {}
    Kind kind_;
    std::string prompt_;
    TextLayout layout_ = TextLayout::mixed;
    DiagramStyle style_ = DiagramStyle::outline;
};

} // namespace orlune

template <>
struct std::hash<orlune::TextTransform> {
    // The case number, then the prompt or the payload's raw value.
    std::size_t operator()(const orlune::TextTransform& transform) const noexcept;
};
