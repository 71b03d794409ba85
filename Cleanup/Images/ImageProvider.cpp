#include "Cleanup/Images/ImageProvider.hpp"

namespace orlune {

std::string_view displayName(ImageProvider provider) {
    switch (provider) {
    case ImageProvider::azureOpenAI:
        return "Azure OpenAI";
    case ImageProvider::openAI:
        return "OpenAI";
    case ImageProvider::googleImagen:
        break;
    }
    return "Google Imagen";
}

std::string_view defaultEndpoint(ImageProvider provider) {
    switch (provider) {
    case ImageProvider::azureOpenAI:
        return "";
    case ImageProvider::openAI:
        return "https://api.openai.com/v1";
    case ImageProvider::googleImagen:
        break;
    }
    return "https://generativelanguage.googleapis.com/v1beta";
}

std::string_view defaultModel(ImageProvider provider) {
    return provider == ImageProvider::googleImagen ? "imagen-4.0-generate-001" : "gpt-image-1";
}

} // namespace orlune
