#pragma once

#include "Core/Base/RawEnum.hpp"

#include <array>
#include <functional>
#include <string_view>
#include <utility>

namespace orlune {

// The text-to-image services: a deployment in the user's Azure OpenAI resource, the OpenAI
// image API, and Google Imagen through the Generative Language API. Raw values are the case
// names. Pure; any thread.
enum class ImageProvider {
    azureOpenAI,
    openAI,
    googleImagen,
};

template <>
struct EnumTable<ImageProvider> {
    using E = ImageProvider;
    static constexpr std::array cases{
        std::pair{E::azureOpenAI, std::string_view("azureOpenAI")},
        std::pair{E::openAI, std::string_view("openAI")},
        std::pair{E::googleImagen, std::string_view("googleImagen")},
    };
};

// "Azure OpenAI", "OpenAI", "Google Imagen".
std::string_view displayName(ImageProvider provider);
// The public endpoint used when a configuration leaves its endpoint empty; empty for Azure.
std::string_view defaultEndpoint(ImageProvider provider);
// "gpt-image-1" (for Azure, a deployment name) or "imagen-4.0-generate-001".
std::string_view defaultModel(ImageProvider provider);

} // namespace orlune

template <>
struct std::hash<orlune::ImageProvider> {
    std::size_t operator()(orlune::ImageProvider p) const noexcept {
        return std::hash<std::string_view>{}(orlune::rawValue(p));
    }
};
