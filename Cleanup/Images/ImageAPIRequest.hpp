#pragma once

#include "Core/Json/Json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orlune {

// The body of an Azure OpenAI or OpenAI image request; absent fields are left out. A value.
struct OpenAIImageRequest {
    // Exactly as passed in, not trimmed.
    std::string prompt;
    // OpenAI only: Azure's deployment is in the URL.
    std::optional<std::string> model;
    int count = 1;
    std::string size;
    std::string quality;
    // Azure only: "png".
    std::optional<std::string> outputFormat;

    // {"prompt", "model"?, "n", "size", "quality", "output_format"?}.
    Json toJson() const;
    bool operator==(const OpenAIImageRequest&) const = default;
};

// The body of a Google Imagen request: {"instances": [{"prompt"}], "parameters":
// {"sampleCount", "aspectRatio"}}. A value.
struct ImagenRequest {
    struct Instance {
        std::string prompt;
        bool operator==(const Instance&) const = default;
    };
    struct Parameters {
        int sampleCount = 1;
        std::string aspectRatio;
        bool operator==(const Parameters&) const = default;
    };

    std::vector<Instance> instances;
    Parameters parameters;

    Json toJson() const;
    bool operator==(const ImagenRequest&) const = default;
};

} // namespace orlune
