#include "OrluneSpeech/SherpaOnnx/SherpaOnnxMoonshineModelSource.hpp"

#include "Core/Paths/AppPaths.hpp"
#include "OrluneSpeech/Models/ModelDownloader.hpp"
#include "OrluneSpeech/Moonshine/MoonshineModelFiles.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxMoonshineCheck.hpp"

#include <algorithm>

namespace orlune {

SherpaOnnxMoonshineModelSource::SherpaOnnxMoonshineModelSource(Parts parts)
    : parts_(std::move(parts)) {
    if (!parts_.downloader) {
        parts_.downloader = std::make_shared<ModelDownloader>();
    }
    if (!parts_.availableCapacity) {
        parts_.availableCapacity = MoonshineModelInstaller::diskCapacity();
    }
}

std::filesystem::path SherpaOnnxMoonshineModelSource::defaultDirectory() {
    return AppPaths::applicationSupport() / "NeuralSpeech" / "Models" / "moonshine-base-en-int8";
}

SherpaOnnxModelFiles::Refusal
SherpaOnnxMoonshineModelSource::refusal(const SherpaOnnxModelExport& exported) {
    return [files = exported.files](std::string_view name) {
        if (std::find(files.begin(), files.end(), name) != files.end()) {
            return MoonshineModelFiles::refusal("Damaged model file: " + std::string(name));
        }
        return MoonshineModelFiles::refusal("Incomplete model");
    };
}

void SherpaOnnxMoonshineModelSource::verify(const std::filesystem::path& folder) const {
    const SherpaOnnxModelFiles::Refusal refuse = refusal(parts_.exported);
    SherpaOnnxModelFiles::verify(parts_.exported, folder, refuse);
    SherpaOnnxMoonshineCheck::verify(parts_.exported, folder, refuse);
}

void SherpaOnnxMoonshineModelSource::storagePreflight(const std::filesystem::path& folder) const {
    MoonshineModelInstaller::storagePreflight(folder, parts_.exported.downloadBytes,
                                              parts_.availableCapacity);
}

Task<void> SherpaOnnxMoonshineModelSource::install(std::filesystem::path folder,
                                                   std::function<void(double)> onProgress) {
    return SherpaOnnxModelFiles::install(parts_.exported, parts_.downloader, std::move(folder),
                                         std::move(onProgress), refusal(parts_.exported));
}

} // namespace orlune
