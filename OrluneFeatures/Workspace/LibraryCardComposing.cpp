#include "OrluneFeatures/Workspace/LibraryCardComposing.hpp"

#include "OrluneFeatures/Library/LibraryCardMapping.hpp"

namespace orlune {

namespace {

double seconds(const std::optional<RecordedAudio>& audio) {
    return audio ? audio->durationSeconds() : 0.0;
}

} // namespace

LibraryCardData LibraryCardComposing::cardData(const Dictation& dictation) const {
    return LibraryCardMapping::cardData(dictation, audioURL(dictation.audio),
                                        seconds(dictation.audio));
}

LibraryCardData LibraryCardComposing::cardData(const Note& note) const {
    return LibraryCardMapping::cardData(note, audioURL(note.audio), seconds(note.audio));
}

} // namespace orlune
