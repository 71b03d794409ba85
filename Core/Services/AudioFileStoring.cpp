/*
 * Answers two questions about stored audio through the virtual fileExists and totalBytes, the
 * latter called only after switching to the given executor.
 */
#include "Core/Services/AudioFileStoring.hpp"

#include "Core/Async/SwitchTo.hpp"

namespace orlune {

bool AudioFileStoring::hasAudioFile(const std::optional<RecordedAudio>& audio) const {
    return audio && fileExists(*audio);
}

Task<std::int64_t> AudioFileStoring::totalBytesInBackground(Executor& background) const {
    co_await switchTo(background);
    co_return totalBytes();
}

} // namespace orlune
