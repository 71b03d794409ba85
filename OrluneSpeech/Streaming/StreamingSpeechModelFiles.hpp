#pragma once

#include "OrluneSpeech/Streaming/StreamingSpeechModel.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

namespace orlune {

// Where the streaming models live on disk ("NeuralSpeech/Models/<repository folder>" in the data
// folder, where the kit downloads them and loads them from) and a remembered answer to whether
// each is downloaded. Thread-safe.
class StreamingSpeechModelFiles {
public:
    // The data folder; may throw when there is none.
    using DataFolder = std::function<std::filesystem::path()>;

    explicit StreamingSpeechModelFiles(DataFolder dataFolder);
    // The process's instance, over AppPaths::applicationSupport.
    static StreamingSpeechModelFiles& shared();

    // The model's folder; none (logged) when there is no data folder: a model is never kept in
    // the shared temporary folder instead. Creates nothing.
    std::optional<std::filesystem::path> modelDirectory(StreamingSpeechModel model) const;

    // Whether every required file exists (a folder counts for a ".mlmodelc" entry; the content
    // is not examined). The answer, true or false, is kept until invalidateDownloadCache.
    bool isDownloaded(StreamingSpeechModel model);
    // Forgets the kept answer of one model.
    void invalidateDownloadCache(StreamingSpeechModel model);

private:
    DataFolder dataFolder_;
    std::mutex lock_;
    std::map<StreamingSpeechModel, bool> downloaded_;
};

} // namespace orlune
