#include "OrluneSpeech/SherpaOnnx/SherpaOnnxStreamingRecognizerKit.hpp"

#include "OrluneSpeech/Models/ModelDownloader.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxBufferedRecognizer.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxModelFiles.hpp"
#include "OrluneSpeech/SherpaOnnx/SherpaOnnxStreamingRecognizer.hpp"
#include "OrluneSpeech/Streaming/UnavailableStreamingRecognizerKit.hpp"

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace orlune {

SherpaOnnxStreamingRecognizerKit::SherpaOnnxStreamingRecognizerKit(Parts parts)
    : parts_(std::move(parts)) {
    if (parts_.executor == nullptr) {
        throw std::invalid_argument("SherpaOnnxStreamingRecognizerKit needs an executor");
    }
    if (!parts_.runtime.runtime && parts_.runtime.unavailableReason.empty()) {
        parts_.runtime.unavailableReason = "The on-device speech runtime is not loaded.";
    }
    if (parts_.exports.empty()) {
        for (const auto& [model, name] : EnumTable<StreamingSpeechModel>::cases) {
            if (auto exported = SherpaOnnxModelExport::of(model)) {
                parts_.exports.emplace(model, std::move(*exported));
            }
        }
    }
    if (!parts_.downloader) {
        parts_.downloader = std::make_shared<ModelDownloader>();
    }
    if (parts_.threads <= 0) {
        parts_.threads =
            std::clamp(static_cast<int>(std::thread::hardware_concurrency() / 2), 1, 4);
    }
}

std::optional<std::string> SherpaOnnxStreamingRecognizerKit::unavailableReason() const {
    if (!parts_.runtime.runtime) {
        return parts_.runtime.unavailableReason;
    }
    return std::nullopt;
}

std::optional<std::string>
SherpaOnnxStreamingRecognizerKit::unavailableReasonFor(StreamingSpeechModel model) const {
    if (auto reason = unavailableReason()) {
        return reason;
    }
    if (!parts_.exports.contains(model)) {
        return SherpaOnnxModelExport::unavailableReason(model).value_or(
            std::string(displayName(model)) + " has no export for the speech runtime.");
    }
    return std::nullopt;
}

bool SherpaOnnxStreamingRecognizerKit::holdsInstalledModel(
    StreamingSpeechModel model, const std::filesystem::path& folder) const {
    const auto exported = parts_.exports.find(model);
    return exported != parts_.exports.end() &&
           SherpaOnnxModelFiles::isInstalled(exported->second, folder);
}

std::shared_ptr<StreamingRecognizer>
SherpaOnnxStreamingRecognizerKit::makeRecognizer(StreamingSpeechModel model) {
    if (const auto reason = unavailableReasonFor(model)) {
        return UnavailableStreamingRecognizerKit::refusingRecognizer(*reason);
    }
    if (parts_.exports.at(model).isOffline()) {
        SherpaOnnxBufferedRecognizer::Parts buffered;
        buffered.runtime = parts_.runtime.runtime;
        buffered.model = model;
        buffered.exported = parts_.exports.at(model);
        buffered.downloader = parts_.downloader;
        buffered.executor = parts_.executor;
        buffered.threads = parts_.threads;
        return SherpaOnnxBufferedRecognizer::make(std::move(buffered));
    }
    SherpaOnnxStreamingRecognizer::Parts recognizer;
    recognizer.runtime = parts_.runtime.runtime;
    recognizer.model = model;
    recognizer.exported = parts_.exports.at(model);
    recognizer.downloader = parts_.downloader;
    recognizer.executor = parts_.executor;
    recognizer.threads = parts_.threads;
    return SherpaOnnxStreamingRecognizer::make(std::move(recognizer));
}

} // namespace orlune
