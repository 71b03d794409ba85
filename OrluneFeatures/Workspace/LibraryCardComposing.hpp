#pragma once

#include "Core/Records/Dictation.hpp"
#include "Core/Records/Note.hpp"
#include "OrluneFeatures/Library/LibraryCardData.hpp"
#include "OrluneFeatures/Workspace/SavedAudioResolving.hpp"

namespace orlune {

// The card the library lists show for a dictation or a note, with its recording resolved in
// the audio store. Main thread only.
class LibraryCardComposing : public virtual SavedAudioResolving {
public:
    ~LibraryCardComposing() override = default;

    // The recording is absent when its file is gone; its duration still shows.
    LibraryCardData cardData(const Dictation& dictation) const;
    LibraryCardData cardData(const Note& note) const;
};

} // namespace orlune
