#pragma once

#include "Core/Async/Task.hpp"
#include "Core/Base/Date.hpp"
#include "Core/Records/Note.hpp"
#include "Core/Services/TextRefining.hpp"
#include "Core/Styles/StylePreset.hpp"

#include <functional>
#include <memory>
#include <string>

namespace orlune {

// How a spoken text becomes a saved, polished note, with the refiner and the save given as
// steps.
struct DictatedNoteCapture {
    DictatedNoteCapture() = delete;

    // Yields the refiner to polish with (it may load the vocabulary first).
    using RefinerFactory = std::function<Task<std::shared_ptr<TextRefining>>()>;
    // Stores the note; throws the store's error.
    using SaveStep = std::function<Task<void>(Note)>;

    struct Steps {
        RefinerFactory refiner;
        SaveStep save;
    };

    // Composes a note of the trimmed text (no title, folder or recording, both dates `now`),
    // polishes its body in `style` and saves it; yields the saved note. A polished text that
    // differs keeps the spoken words as the raw body. Throws NoteCaptureError::emptyDictation
    // for a blank text (before anything else), NoteCaptureError::storageUnavailable when the
    // store is the in-memory fallback, Cancelled when cancelled before the save (nothing is
    // saved), and the store's error. A polishing failure is logged ("cleanup") and the spoken
    // words are saved.
    static Task<Note> capture(std::string spokenText, bool storageDegraded, StylePreset style,
                              Steps steps, Date now);
};

} // namespace orlune
