#include "Core/Transforms/TextTransform.hpp"

#include "Core/Json/JsonCoding.hpp"
#include "Core/Json/JsonDecodingError.hpp"
#include "Core/Json/JsonObject.hpp"
#include "Core/Text/Graphemes.hpp"
#include "Core/Text/Trimming.hpp"

#include <array>

namespace orlune {
namespace {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

constexpr std::array<std::string_view, 5> kCaseNames{"custom", "linkedInPost", "slackMessage",
                                                     "layout", "diagram"};

} // namespace

std::string_view TextTransform::title() const {
    return std::visit(Overloaded{
                          [](const Custom&) { return std::string_view("Rewrite"); },
                          [](const LinkedInPost&) { return std::string_view("LinkedIn post"); },
                          [](const SlackMessage&) { return std::string_view("Slack DM"); },
                          [](TextLayout l) { return orlune::title(l); },
                          [](DiagramStyle s) { return orlune::title(s); },
                      },
                      value_);
}

std::string_view TextTransform::symbolName() const {
    return std::visit(
        Overloaded{
            [](const Custom&) { return std::string_view("wand.and.sparkles"); },
            [](const LinkedInPost&) { return std::string_view("person.crop.rectangle"); },
            [](const SlackMessage&) {
                return std::string_view("bubble.left.and.text.bubble.right");
            },
            [](TextLayout l) { return orlune::symbolName(l); },
            [](DiagramStyle s) { return orlune::symbolName(s); },
        },
        value_);
}

TextTransform::Output TextTransform::output() const {
    return std::holds_alternative<DiagramStyle>(value_) ? Output::image : Output::text;
}

bool TextTransform::isValid() const {
    const auto* custom = std::get_if<Custom>(&value_);
    if (custom == nullptr) {
        return true;
    }
    const std::string prompt = text::trimmed(custom->prompt);
    return !prompt.empty() && text::graphemeCount(prompt) <= maxPromptLength;
}

Json TextTransform::toJson() const {
    Json payload = std::visit(Overloaded{
                                  [](const Custom& c) {
                                      return Json{{"prompt", c.prompt}};
                                  },
                                  [](const LinkedInPost&) { return Json::object(); },
                                  [](const SlackMessage&) { return Json::object(); },
                                  [](TextLayout l) {
                                      return Json{{"_0", orlune::toJson(l)}};
                                  },
                                  [](DiagramStyle s) {
                                      return Json{{"_0", orlune::toJson(s)}};
                                  },
                              },
                              value_);
    Json out = Json::object();
    out[std::string(kCaseNames[value_.index()])] = std::move(payload);
    return out;
}

TextTransform TextTransform::fromJson(const Json& json) {
    const JsonObjectReader outer(json);
    std::size_t found = kCaseNames.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < kCaseNames.size(); ++i) {
        if (outer.contains(kCaseNames[i])) {
            found = i;
            ++count;
        }
    }
    if (count != 1) {
        throw JsonDecodingError("Invalid number of keys found, expected one.");
    }
    const auto name = kCaseNames[found];
    const auto& inner = json.find(name).value();
    if (!inner.is_object()) {
        throw JsonDecodingError(std::string(name) + ": expected an object");
    }
    const JsonObjectReader payload(inner);
    switch (found) {
    case 0:
        return custom(payload.required<std::string>("prompt"));
    case 1:
        return linkedInPost();
    case 2:
        return slackMessage();
    case 3:
        return layout(payload.required<TextLayout>("_0"));
    default:
        return diagram(payload.required<DiagramStyle>("_0"));
    }
}

} // namespace orlune

std::size_t std::hash<orlune::TextTransform>::operator()(
    const orlune::TextTransform& transform) const noexcept {
    using orlune::TextTransform;
    std::size_t h = transform.caseIndex();
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    if (const auto* c = std::get_if<TextTransform::Custom>(&transform.value())) {
        mix(std::hash<std::string>{}(c->prompt));
    } else if (const auto* l = std::get_if<orlune::TextLayout>(&transform.value())) {
        mix(std::hash<orlune::TextLayout>{}(*l));
    } else if (const auto* s = std::get_if<orlune::DiagramStyle>(&transform.value())) {
        mix(std::hash<orlune::DiagramStyle>{}(*s));
    }
    return h;
}
