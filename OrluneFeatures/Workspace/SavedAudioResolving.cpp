#include "OrluneFeatures/Workspace/SavedAudioResolving.hpp"

#include "Core/Async/SwitchTo.hpp"
#include "Core/Engines/ByteCountText.hpp"

#include <limits>

namespace orlune {

namespace {

std::int64_t totalOf(const std::shared_ptr<AudioFileStoring>& store,
                     const std::shared_ptr<const KeptUploadRecordings>& kept) {
    std::int64_t total = store ? store->totalBytes() : 0;
    if (kept && __builtin_add_overflow(total, kept->totalBytes(), &total)) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return total;
}

Task<std::int64_t> measure(std::shared_ptr<AudioFileStoring> store,
                           std::shared_ptr<const KeptUploadRecordings> kept, Executor& background) {
    co_await switchTo(background);
    co_return totalOf(store, kept);
}

Task<SavedAudioSummary> summarize(std::shared_ptr<AudioFileStoring> store,
                                  std::shared_ptr<const KeptUploadRecordings> kept,
                                  Executor* worker) {
    std::int64_t bytes = 0;
    if (store || kept) {
        bytes = co_await measure(store, kept, *worker);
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
    return summarize(audioStore(), keptUploads(), &background);
}

std::string SavedAudioResolving::savedAudioSizeText() const {
    return byteCountFileText(totalOf(audioStore(), keptUploads()));
}

bool SavedAudioResolving::hasSavedAudio() const {
    return totalOf(audioStore(), keptUploads()) >= 1;
}

std::int64_t SavedAudioResolving::deleteAllSavedAudio() const {
    const std::shared_ptr<AudioFileStoring> store = audioStore();
    const std::shared_ptr<const KeptUploadRecordings> kept = keptUploads();
    return (store ? store->removeAll() : 0) + (kept ? kept->removeAll() : 0);
}

} // namespace orlune
