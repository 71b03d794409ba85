/*
 * Implements the menu text, validation, JSON form and hash of a reshape request. Each function
 * branches on the kind and reads only the payload that kind owns. Layouts and diagram styles
 * supply their own titles, symbols and raw values, so those cases delegate to them. Encoding and
 * decoding share one table of case names, indexed by the number of the kind.
 */
#include "Core/Transforms/TextTransform.hpp"

#include "Core/Json/JsonCase.hpp"
#include "Core/Json/JsonCoding.hpp"
#include "Core/Json/JsonDecodingError.hpp"
#include "Core/Json/JsonObject.hpp"
#include "Core/Text/Graphemes.hpp"
#include "Core/Text/Trimming.hpp"

#include <array>

namespace orlune {
namespace {

// Must stay in the order of Kind: toJson indexes it by kind, and fromJson casts the found index
// back. Renaming an entry changes the exchange format.
constexpr std::array<std::string_view, 5> kCaseNames{"custom", "linkedInPost", "slackMessage",
                                                     "layout", "diagram"};

std::size_t caseNumber(TextTransform::Kind kind) {
    return static_cast<std::size_t>(kind);
}

} // namespace

std::string_view TextTransform::title() const {
    switch (kind_) {
    case Kind::custom:
        return "Rewrite";
    case Kind::linkedInPost:
        return "LinkedIn post";
    case Kind::slackMessage:
        return "Slack DM";
    case Kind::layout:
        return orlune::title(layout_);
    case Kind::diagram:
        return orlune::title(style_);
    }
    return {};
}

std::string_view TextTransform::symbolName() const {
    switch (kind_) {
    case Kind::custom:
        return "wand.and.sparkles";
    case Kind::linkedInPost:
        return "person.crop.rectangle";
    case Kind::slackMessage:
        return "bubble.left.and.text.bubble.right";
    case Kind::layout:
        return orlune::symbolName(layout_);
    case Kind::diagram:
        return orlune::symbolName(style_);
    }
    return {};
}

bool TextTransform::isValid() const {
    if (kind_ != Kind::custom) {
        return true;
    }
    // Trims before both checks, so a prompt of spaces is invalid, and 500 characters with blanks
    // around them still pass.
    const std::string trimmedPrompt = text::trimmed(prompt_);
    return !trimmedPrompt.empty() && text::graphemeCount(trimmedPrompt) <= maxPromptLength;
}

// A bullets layout gives {"layout": {"_0": "bullets"}}; a case without payload still gets an empty
// object, as in {"linkedInPost": {}}. The prompt is written untrimmed.
Json TextTransform::toJson() const {
    Json payload = Json::object();
    switch (kind_) {
    case Kind::custom:
        payload["prompt"] = prompt_;
        break;
    case Kind::linkedInPost:
    case Kind::slackMessage:
        break;
    case Kind::layout:
        payload["_0"] = orlune::toJson(layout_);
        break;
    case Kind::diagram:
        payload["_0"] = orlune::toJson(style_);
        break;
    }
    Json out = Json::object();
    out[std::string(kCaseNames[caseNumber(kind_)])] = std::move(payload);
    return out;
}

TextTransform TextTransform::fromJson(const Json& json) {
    const auto [found, payload] = readJsonCase(json, kCaseNames);
    switch (static_cast<Kind>(found)) {
    case Kind::custom:
        return custom(payload.required<std::string>("prompt"));
    case Kind::linkedInPost:
        return linkedInPost();
    case Kind::slackMessage:
        return slackMessage();
    case Kind::layout:
        return layout(payload.required<TextLayout>("_0"));
    case Kind::diagram:
        break;
    }
    // Placed after the switch so that every path returns a value.
    return diagram(payload.required<DiagramStyle>("_0"));
}

} // namespace orlune

std::size_t std::hash<orlune::TextTransform>::operator()(
    const orlune::TextTransform& transform) const noexcept {
    // Cases without a payload hash to their bare number: linkedInPost gives 1, slackMessage 2.
    std::size_t h = static_cast<std::size_t>(transform.kind());
    // The shifts feed the previous state into each step, so the order of mixed values matters.
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    if (transform.kind() == orlune::TextTransform::Kind::custom) {
        mix(std::hash<std::string>{}(transform.prompt()));
    } else if (const auto layout = transform.layoutValue()) {
        mix(std::hash<orlune::TextLayout>{}(*layout));
    } else if (const auto style = transform.diagramStyle()) {
        mix(std::hash<orlune::DiagramStyle>{}(*style));
    }
    return h;
}
