#pragma once

#include "Core/Transforms/GeneratedImage.hpp"

#include <string>
#include <variant>

namespace orlune {

// The outcome of a reshape: the reshaped text or a generated image.
class TransformResult {
public:
    static TransformResult text(std::string text) { return TransformResult(std::move(text)); }
    static TransformResult image(GeneratedImage image) { return TransformResult(std::move(image)); }

    bool isText() const { return std::holds_alternative<std::string>(value_); }
    // The reshaped text; nullptr for an image.
    const std::string* textValue() const { return std::get_if<std::string>(&value_); }
    // The image; nullptr for a text.
    const GeneratedImage* imageValue() const { return std::get_if<GeneratedImage>(&value_); }

    bool operator==(const TransformResult&) const = default;

private:
    explicit TransformResult(std::variant<std::string, GeneratedImage> value)
        : value_(std::move(value)) {}
    std::variant<std::string, GeneratedImage> value_;
};

} // namespace orlune
