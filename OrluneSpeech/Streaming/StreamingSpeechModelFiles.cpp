#include "OrluneSpeech/Streaming/StreamingSpeechModelFiles.hpp"

#include "Core/Log/OrluneLog.hpp"
#include "Core/Paths/AppPaths.hpp"

#include <exception>
#include <system_error>

namespace orlune {

StreamingSpeechModelFiles::StreamingSpeechModelFiles(DataFolder dataFolder)
    : dataFolder_(std::move(dataFolder)) {}

StreamingSpeechModelFiles& StreamingSpeechModelFiles::shared() {
    static StreamingSpeechModelFiles files(&AppPaths::applicationSupport);
    return files;
}

std::optional<std::filesystem::path>
StreamingSpeechModelFiles::modelDirectory(StreamingSpeechModel model) const {
    std::filesystem::path base;
    try {
        base = dataFolder_();
    } catch (const std::exception& error) {
        OrluneLog::category("SpeechModelManager")
            .error(std::string("Application Support unavailable; no model storage: ") +
                   error.what());
        return std::nullopt;
    }
    return base / "NeuralSpeech" / "Models" / std::filesystem::path(repositoryFolder(model));
}

bool StreamingSpeechModelFiles::isDownloaded(StreamingSpeechModel model) {
    std::lock_guard lock(lock_);
    if (const auto kept = downloaded_.find(model); kept != downloaded_.end()) {
        return kept->second;
    }
    bool answer = false;
    if (const auto folder = modelDirectory(model)) {
        answer = true;
        for (const std::string& name : requiredFiles(model)) {
            std::error_code error;
            if (!std::filesystem::exists(*folder / name, error)) {
                answer = false;
                break;
            }
        }
    }
    downloaded_[model] = answer;
    return answer;
}

void StreamingSpeechModelFiles::invalidateDownloadCache(StreamingSpeechModel model) {
    std::lock_guard lock(lock_);
    downloaded_.erase(model);
}

} // namespace orlune
