#include "OrluneSpeech/Moonshine/MoonshineModelManifest.hpp"

#include "Core/Paths/AppPaths.hpp"

#include <algorithm>
#include <numeric>

namespace orlune {

MoonshineModelManifest MoonshineModelManifest::standard() {
    MoonshineModelManifest manifest;
    manifest.host = "https://huggingface.co";
    manifest.revision = "main";
    manifest.variant = "quantized_26_08_21";
    manifest.files = {
        {"adapter.ort", 3'651'296, std::nullopt},
        {"cross_kv.ort", 11'643'776, std::nullopt},
        {"decoder_kv.ort", 146'972'408, std::nullopt},
        {"encoder.ort", 94'705'376, std::nullopt},
        {"frontend.model.ort", 28'720, std::nullopt},
        {"frontend.weights.ort", 11'889'560, std::nullopt},
        {"streaming_config.json", 513, std::nullopt},
        {"tokenizer.bin", 249'974, std::nullopt},
    };
    return manifest;
}

std::filesystem::path MoonshineModelManifest::defaultDirectory() {
    return AppPaths::applicationSupport() / "DudezuVere" / "Models" /
           "moonshine-medium-streaming-en" / "quantized_26_08_21";
}

std::int64_t MoonshineModelManifest::totalBytes() const {
    return std::accumulate(files.begin(), files.end(), std::int64_t{0},
                           [](std::int64_t sum, const File& file) { return sum + file.size; });
}

std::string MoonshineModelManifest::url(const File& file, const std::string& atRevision) const {
    return host + "/moonshine-ai/moonshine-voice-assets/resolve/" + atRevision +
           "/model/medium-streaming-en/" + variant + "/" + file.name;
}

bool MoonshineModelManifest::pinsRevision() const {
    return revision.size() == 40 && std::all_of(revision.begin(), revision.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace orlune
