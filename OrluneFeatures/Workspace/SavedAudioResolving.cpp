#include "OrluneFeatures/Workspace/SavedAudioResolving.hpp"

#include "Core/Async/SwitchTo.hpp"
#include "Core/Engines/ByteCountText.hpp"

namespace orlune {

namespace {

Task<std::int64_t> measure(std::shared_ptr<AudioFileStoring> store, Executor& background) {
    co_await switchTo(background);
    co_return store->totalBytes();
}

Task<SavedAudioSummary> summarize(std::shared_ptr<AudioFileStoring> store, Executor* worker) {
    std::int64_t bytes = 0;
    if (store) {
        bytes = co_await measure(store, *worker);
    }
    co_return SavedAudioResolving::summaryOf(bytes);
}

} // namespace

std::optional<std::filesystem::path>
SavedAudioResolving::audioURL(const std::optional<RecordedAudio>& audio) const {
    if (!audio) {
        return std::nullopt;
    }
    const std::shared_ptr<AudioFileStoring> store = audioStore();
    if (!store || !store->fileExists(*audio)) {
        return std::nullopt;
    }
    return store->url(audio->filename);
}

SavedAudioSummary SavedAudioResolving::summaryOf(std::int64_t bytes) {
    return {byteCountFileText(bytes), bytes >= 1};
}

Task<SavedAudioSummary> SavedAudioResolving::savedAudioSummary(Executor& background) const {
    return summarize(audioStore(), &background);
}

std::string SavedAudioResolving::savedAudioSizeText() const {
    const std::shared_ptr<AudioFileStoring> store = audioStore();
    return byteCountFileText(store ? store->totalBytes() : 0);
}

bool SavedAudioResolving::hasSavedAudio() const {
    const std::shared_ptr<AudioFileStoring> store = audioStore();
    return store && store->totalBytes() >= 1;
}

std::int64_t SavedAudioResolving::deleteAllSavedAudio() const {
    const std::shared_ptr<AudioFileStoring> store = audioStore();
    return store ? store->removeAll() : 0;
}

} // namespace orlune
