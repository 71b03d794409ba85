#pragma once

#include "Core/Base/Date.hpp"
#include "Core/Records/Note.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orlune {

// Turns a spoken take into a new note and tells the user what was saved. Stateless; makeNote
// draws a fresh random id.
struct NoteComposer {
    NoteComposer() = delete;

    // The words of the "nothing to save" message, the same as NoteCaptureError::emptyDictation.
    static constexpr std::string_view emptyDictationMessage = "I didn't catch anything to save.";

    // A new unfiled, untitled, unpinned note whose body is the trimmed text and whose two dates
    // are `date`; nothing when the text is blank.
    static std::optional<Note> makeNote(std::string_view spokenText, Date date);

    // "Saved “<title>”." with the note's title, or a title made from the body when it has none;
    // "Saved your note." when neither gives a title.
    static std::string confirmation(const Note& note);
};

} // namespace orlune
